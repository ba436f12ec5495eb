// The window's document without a window: the lists' lifecycle, the changed
// marks, the undo history and the running command's state.
#include <gtest/gtest.h>

#include <thread>

#include "qlDocument.h"
#include "qlUndo.h"

namespace {

using ql::ui::TDocument;

TEST(Document, ListsAreMadeOnceAndReleasedForGood) {
  TDocument doc;
  EXPECT_FALSE(doc.HoldsLists());
  EXPECT_EQ(doc.EmailList(), nullptr);
  doc.MakeLists();
  ASSERT_TRUE(doc.HoldsLists());
  ql::TAddressList* emails = doc.EmailList();
  EXPECT_FALSE(emails->Sorted());
  EXPECT_FALSE(emails->CaseSensitive());
  EXPECT_TRUE(doc.RemoveList()->Sorted());
  EXPECT_FALSE(doc.RemoveList()->CaseSensitive());
  EXPECT_NE(doc.DomainFilterList(), nullptr);
  EXPECT_NE(doc.TextFilterList(), nullptr);
  emails->Add("a@x.com");
  doc.MakeLists();  // a second show: the lists stay
  EXPECT_EQ(doc.EmailList(), emails);
  EXPECT_EQ(emails->Count(), 1);

  doc.ReleaseLists();
  EXPECT_FALSE(doc.HoldsLists());
  EXPECT_TRUE(doc.ListsMade());
  EXPECT_EQ(doc.EmailList(), nullptr);
  EXPECT_EQ(doc.TextFilterList(), nullptr);
  doc.MakeLists();
  EXPECT_FALSE(doc.HoldsLists());

  TDocument neverShown;
  neverShown.ReleaseLists();
  neverShown.MakeLists();
  EXPECT_FALSE(neverShown.HoldsLists());
  EXPECT_FALSE(neverShown.ListsMade());
}

TEST(Document, MarksAreKeptPerListAndAnEmptyListHasNoChanges) {
  TDocument doc;
  doc.MakeLists();
  ql::TAddressList& emails = *doc.EmailList();
  ql::TAddressList& removes = *doc.RemoveList();
  doc.Mark(&emails);
  EXPECT_TRUE(doc.Marked(&emails));
  EXPECT_FALSE(doc.Changed(&emails));  // empty
  emails.Add("a@x.com");
  EXPECT_TRUE(doc.Changed(&emails));
  EXPECT_FALSE(doc.Marked(&removes));
  doc.Mark(doc.DomainFilterList());
  EXPECT_FALSE(doc.Marked(doc.DomainFilterList()));
  EXPECT_FALSE(doc.Changed(nullptr));
  doc.Mark(&emails, false);
  EXPECT_FALSE(doc.Changed(&emails));
}

TEST(Document, HistoryTakesBackARecordedStepAndGoesWithTheLists) {
  TDocument doc;
  doc.MakeLists();
  ql::TAddressList& removes = *doc.RemoveList();
  TDocument::TChanges changes;
  changes.emplace_back(&removes, ql::RecordAdditions(removes, [&] { removes.Add("a@x.com"); }));
  doc.Record("Add", 1, std::move(changes));
  ASSERT_TRUE(doc.History().CanUndo());
  EXPECT_EQ(doc.History().NextUndo()->name, "Add");
  EXPECT_EQ(doc.History().NextUndo()->page, 1);
  doc.History().Undo();
  EXPECT_EQ(removes.Count(), 0);
  doc.History().Redo();
  EXPECT_EQ(removes.Count(), 1);
  // Released with a step held: the steps go before the lists they point to.
  doc.ReleaseLists();
  EXPECT_FALSE(doc.History().CanUndo());
  EXPECT_FALSE(doc.History().CanRedo());
}

// The changed mark of a list follows the undo history: each state the list
// reaches is changed or not, and undo and redo bring the states back.
TEST(Document, MarksFollowTheUndoHistory) {
  TDocument doc;
  doc.MakeLists();
  ql::TAddressList& emails = *doc.EmailList();
  ql::TAddressList& removes = *doc.RemoveList();
  const auto add = [&](ql::TAddressList& list, const char* line) {
    TDocument::TChanges changes;
    changes.emplace_back(&list, ql::RecordAdditions(list, [&] { list.Add(line); }));
    doc.Record("Add", 0, std::move(changes));
  };
  add(emails, "a@x.com");
  EXPECT_TRUE(doc.Marked(&emails));
  EXPECT_FALSE(doc.Marked(&removes));  // untouched by the step
  doc.Undo();
  EXPECT_FALSE(doc.Marked(&emails));
  doc.Redo();
  EXPECT_TRUE(doc.Marked(&emails));

  doc.Saved(&emails);
  add(emails, "b@x.com");
  EXPECT_TRUE(doc.Marked(&emails));
  doc.Undo();
  EXPECT_FALSE(doc.Marked(&emails));  // the saved step
  doc.Undo();
  EXPECT_TRUE(doc.Marked(&emails));  // before the save
  doc.Redo();
  EXPECT_FALSE(doc.Marked(&emails));

  // A step that only adds what files hold (Mark(list, false) after it) keeps
  // an unchanged list unchanged, both ways.
  add(emails, "c@x.com");
  doc.Mark(&emails, false);
  EXPECT_FALSE(doc.Marked(&emails));
  doc.Undo();
  EXPECT_FALSE(doc.Marked(&emails));
  // A new step forgets what could be made again; its state is changed.
  add(emails, "d@x.com");
  EXPECT_TRUE(doc.Marked(&emails));
  doc.Undo();
  EXPECT_FALSE(doc.Marked(&emails));

  // Changes no step holds mark the state the list is in.
  doc.Mark(&removes);
  add(removes, "r@x.com");
  doc.Undo();
  EXPECT_TRUE(doc.Marked(&removes));
}

TEST(Document, RunningCommandReportsItsCountFromTheWorker) {
  TDocument doc;
  EXPECT_FALSE(doc.Busy());
  EXPECT_EQ(doc.ReportedCount(), -1);
  doc.BeginWork();
  EXPECT_TRUE(doc.Busy());
  std::thread worker([&doc] { doc.ReportCount(42); });
  worker.join();
  EXPECT_EQ(doc.ReportedCount(), 42);
  doc.WantClose();
  doc.EndWork();
  EXPECT_FALSE(doc.Busy());
  EXPECT_EQ(doc.ReportedCount(), -1);
  EXPECT_TRUE(doc.CloseWanted());
}

}  // namespace
