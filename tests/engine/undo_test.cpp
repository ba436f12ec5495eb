// Changes kept for undo: every command's change taken back gives the list as
// it was before, made again the list as the command left it, in sorted and
// unsorted lists, over several rounds and through a history of changes.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "list_testutil.h"
#include "qlAddressList.h"
#include "qlCleanList.h"
#include "qlErrors.h"
#include "qlListFiles.h"
#include "qlProgress.h"
#include "qlUndo.h"

namespace {

using V = std::vector<std::string>;

using ql::test::Lines;

std::unique_ptr<ql::TAddressList> MakeList(bool sorted, const V& lines) {
  auto list = std::make_unique<ql::TAddressList>();
  list->SetSorted(sorted);
  list->AddLines(lines);
  return list;
}

const V kStart = {"b@x.com", "", "A@y.org", "broken", "c@x.com", "a@Y.org", "", "d@z.net"};

struct TCase {
  const char* name;
  std::function<ql::TListChange(ql::TAddressList&)> command;
};

std::string Long(char c) {
  return std::string(17 << 20, c) + "@x.com";  // past the packed length limit
}

std::vector<TCase> Commands() {
  auto record = [](auto body) {
    return [body](ql::TAddressList& list) {
      ql::TListChangeRecorder recorder(list);
      body(list, recorder);
      return recorder.Finish();
    };
  };
  return {
      {"add", record([](ql::TAddressList& l, auto&) { l.Add("new@x.com"); })},
      {"add duplicate", record([](ql::TAddressList& l, auto&) { l.Add("B@X.COM"); })},
      {"add lines", record([](ql::TAddressList& l, auto&) {
         l.AddLines({"q@q.com", "", "Q@Q.com", "a@a.com"});
       })},
      {"delete some", record([](ql::TAddressList&, auto& r) {
         r.Remove({0, 2, 3});
       })},
      {"delete last", record([](ql::TAddressList& l, auto& r) { r.Remove({l.Count() - 1}); })},
      {"delete all", record([](ql::TAddressList& l, auto& r) {
         std::vector<int> all;
         for (int i = 0; i < l.Count(); ++i) all.push_back(i);
         r.Remove(all);
       })},
      {"edit", record([](ql::TAddressList& l, auto& r) {
         r.Remove({1});
         if (l.Sorted()) {
           l.Add("edited@x.com");
         } else {
           r.Insert(1, "edited@x.com");
         }
       })},
      {"replace in place", record([](ql::TAddressList& l, auto& r) {
         r.Remove({0, 3, 5});
         if (l.Sorted()) {
           l.AddLines({"x@fixed.com", "y@fixed.com", Long('r')});
         } else {
           r.InsertLines({0, 3, 5}, {"x@fixed.com", "y@fixed.com", Long('r')});
         }
       })},
      {"delete then add back", record([](ql::TAddressList& l, auto& r) {
         r.Remove({0});
         l.Add("zz@x.com");
         l.Add("b@x.com");
       })},
      {"long line", record([](ql::TAddressList& l, auto& r) {
         r.Remove({0});
         l.Add(Long('k'));
       })},
      {"clear", [](ql::TAddressList& l) { return ql::ClearRecorded(l); }},
      {"clean",
       [](ql::TAddressList& l) {
         ql::TAddressList domains, texts, removes;
         removes.SetSorted(true);
         removes.Add("c@x.com");
         texts.Add("zzz");
         ql::TNullProgress progress;
         return ql::CleanListRecorded(l, domains, texts, removes, progress);
       }},
  };
}

TEST(UndoTest, LinesInsertedInOnePassTakeTheirPlaces) {
  auto list = MakeList(false, {"a", "b", "c"});
  ql::TListChangeRecorder recorder(*list);
  recorder.Remove({1});
  recorder.InsertLines({0, 2, 4}, {"first", "B", "last"});
  ql::TListChange change = recorder.Finish();
  EXPECT_EQ(Lines(*list), V({"first", "a", "B", "c", "last"}));
  EXPECT_EQ(change.AddedCount(), 3);
  change.Undo(*list);
  EXPECT_EQ(Lines(*list), V({"a", "b", "c"}));
  // Indices out of order or past the end are refused before anything changes.
  ql::TListChangeRecorder refused(*list);
  EXPECT_THROW(refused.InsertLines({1, 1}, {"x", "y"}), ql::EListIndexError);
  EXPECT_THROW(refused.InsertLines({4}, {"x"}), ql::EListIndexError);
  EXPECT_EQ(Lines(*list), V({"a", "b", "c"}));
}

TEST(UndoTest, EveryCommandTakenBackAndMadeAgain) {
  for (const bool sorted : {false, true}) {
    for (const TCase& c : Commands()) {
      SCOPED_TRACE(std::string(c.name) + (sorted ? " (sorted)" : " (unsorted)"));
      auto list = MakeList(sorted, kStart);
      list->Add(Long('a'));
      const V before = Lines(*list);
      ql::TListChange change = c.command(*list);
      const V after = Lines(*list);
      int notified = 0;
      list->SetOnChange([&notified] { ++notified; });
      for (int round = 0; round < 3; ++round) {
        change.Undo(*list);
        EXPECT_EQ(Lines(*list), before);
        change.Redo(*list);
        EXPECT_EQ(Lines(*list), after);
      }
      EXPECT_EQ(notified, 6);
      // The list goes on working normally after the rounds.
      list->Add("later@x.com");
      int at = -1;
      EXPECT_TRUE(!sorted || list->Find("later@x.com", at));
      EXPECT_EQ(list->Get(sorted ? at : list->Count() - 1), "later@x.com");
    }
  }
}

TEST(UndoTest, EmptyChangeWhenNothingHappened) {
  auto list = MakeList(true, {"a@x.com"});
  ql::TListChangeRecorder recorder(*list);
  list->Add("A@X.COM");  // dropped as a duplicate
  EXPECT_TRUE(recorder.Finish().Empty());
  ql::TAddressList empty;
  EXPECT_TRUE(ql::ClearRecorded(empty).Empty());
  auto clean = MakeList(false, {"a@x.com", "b@x.com"});
  ql::TAddressList none;
  ql::TNullProgress progress;
  EXPECT_TRUE(ql::CleanListRecorded(*clean, none, none, none, progress).Empty());
}

TEST(UndoTest, BadIndicesThrowAndChangeNothing) {
  auto list = MakeList(false, {"a@x.com", "b@x.com"});
  for (const std::vector<int>& bad : {std::vector<int>{2}, {-1}, {1, 0}, {0, 0}}) {
    ql::TListChangeRecorder recorder(*list);
    EXPECT_THROW(recorder.Remove(bad), ql::EListIndexError);
    EXPECT_EQ(Lines(*list), (V{"a@x.com", "b@x.com"}));
  }
}

// A history: several commands, taken back in reverse order, made again in
// order, with the arena let go between them (Clear, a second Clean List).
TEST(UndoTest, HistoryAcrossClearAndRebuilds) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    auto list = MakeList(sorted, kStart);
    std::vector<V> states{Lines(*list)};
    std::vector<ql::TListChange> history;
    const std::vector<TCase> commands = Commands();
    auto run = [&](const char* name) {
      for (const TCase& c : commands) {
        if (std::string(c.name) != name) continue;
        history.push_back(c.command(*list));
        states.push_back(Lines(*list));
      }
    };
    // A Clean List right after another rebuilds the arena, so the first one's
    // removed lines come back from the arena it let go.
    for (const char* name : {"add lines", "clean", "clean", "delete some", "clear", "add lines",
                             "edit", "clean", "add", "clear", "add lines", "clean", "add"})
      run(name);
    for (int round = 0; round < 2; ++round) {
      for (size_t k = history.size(); k-- > 0;) {
        history[k].Undo(*list);
        ASSERT_EQ(Lines(*list), states[k]) << "undo " << k;
      }
      for (size_t k = 0; k < history.size(); ++k) {
        history[k].Redo(*list);
        ASSERT_EQ(Lines(*list), states[k + 1]) << "redo " << k;
      }
    }
  }
}

TEST(UndoTest, CleanListCancelledOrFailedLeavesTheListAsBefore) {
  class TStopAt final : public ql::TNullProgress {
   public:
    explicit TStopAt(int at) : at_(at) {}
    bool Cancelled() const override { return PartsComplete() >= at_; }

   private:
    int at_;
  };
  for (int at = 0; at <= 4; ++at) {
    SCOPED_TRACE(at);
    auto list = MakeList(false, kStart);
    list->Add("q@x.com");
    list->Delete(0);  // garbage in the arena before the clean
    const V before = Lines(*list);
    ql::TAddressList domains, texts, removes;
    domains.Add("z.");
    TStopAt progress(at);
    EXPECT_THROW(ql::CleanListRecorded(*list, domains, texts, removes, progress), ql::ECancelled);
    EXPECT_EQ(Lines(*list), before);
  }
}

// A cancel inside the first stage (while fates are decided or once the sort
// has grouped the lines): asked the k-th time, the progress says stop.
TEST(UndoTest, CleanListCancelledInsideTheSortLeavesTheListAsBefore) {
  class TStopOnAsking final : public ql::TNullProgress {
   public:
    explicit TStopOnAsking(int at) : at_(at) {}
    bool Cancelled() const override { return ++asked_ >= at_; }
    int Asked() const { return asked_; }

   private:
    int at_;
    mutable std::atomic<int> asked_{0};
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 300000; ++i)
    lines.push_back((i % 3 ? "u" : "U") + std::to_string((i * 7919LL) % 100003) + "@d" +
                    std::to_string(i % 5) + ".com");
  for (const bool hashedRemoves : {true, false}) {
    SCOPED_TRACE(hashedRemoves ? "hashed Remove List" : "Remove List searched");
    ql::TAddressList removes;
    removes.SetSorted(true);
    removes.SetCaseSensitive(!hashedRemoves);  // case-sensitive: searched by Find
    removes.Add("u1@d1.com");
    ql::TAddressList domains, texts;
    // Asked once before the first stage, then inside it: once the sort has
    // grouped the lines, and before that, with a searched Remove List, while
    // the fates are decided.
    for (int at = 2; at <= (hashedRemoves ? 2 : 4); ++at) {
      SCOPED_TRACE(at);
      ql::TAddressList list;
      list.AddLines(lines);
      TStopOnAsking progress(at);
      EXPECT_THROW(ql::CleanListRecorded(list, domains, texts, removes, progress), ql::ECancelled);
      EXPECT_LT(progress.PartsComplete(), 1);  // stopped inside the first stage
      EXPECT_EQ(Lines(list), lines);
    }
  }
}

// Open merging into a list: the lines read, found by where they lie.
TEST(UndoTest, OpenIntoAListIsRecorded) {
  const std::string path = testing::TempDir() + "/undo_open.adr";
  ql::WriteFileAtomically(path, "x@x.com\r\n\r\nb@x.com\r\ny@y.com");
  for (const bool sorted : {false, true}) {
    auto list = MakeList(sorted, kStart);
    const V before = Lines(*list);
    ql::TListChangeRecorder recorder(*list);
    ql::OpenListFiles({path}, false, *list);
    ql::TListChange change = recorder.Finish();
    const V after = Lines(*list);
    EXPECT_EQ(change.AddedCount(), sorted ? 2 : 4);
    change.Undo(*list);
    EXPECT_EQ(Lines(*list), before);
    change.Redo(*list);
    EXPECT_EQ(Lines(*list), after);
  }
}

TEST(UndoTest, ClearKeepsTheLinesWithoutCopying) {
  auto list = MakeList(false, kStart);
  ql::TListChange change = ql::ClearRecorded(*list);
  EXPECT_EQ(list->Count(), 0);
  // Entries and the let-go arena only: no copy of the bytes beside them.
  EXPECT_NE(change.RetiredArena(), nullptr);
  EXPECT_LT(change.Bytes(), 1024u);
  change.Undo(*list);
  EXPECT_EQ(Lines(*list), kStart);
  EXPECT_EQ(change.RetiredArena(), nullptr);
}

}  // namespace

namespace {

TEST(UndoHistoryTest, StepsNamesAndBudget) {
  ql::TAddressList emails, removes;
  removes.SetSorted(true);
  ql::TUndoHistory history;
  EXPECT_FALSE(history.CanUndo());
  {
    ql::TListChangeRecorder recorder(emails);
    emails.AddLines({"a@x.com", "b@x.com", "c@x.com"});
    std::vector<std::pair<ql::TAddressList*, ql::TListChange>> changes;
    changes.emplace_back(&emails, recorder.Finish());
    history.Push("Open", 0, std::move(changes));
  }
  {
    // Move to Remove List: two lists in one step.
    ql::TListChangeRecorder toRemoves(removes);
    removes.Add("b@x.com");
    ql::TListChangeRecorder fromEmails(emails);
    fromEmails.Remove({1});
    std::vector<std::pair<ql::TAddressList*, ql::TListChange>> changes;
    changes.emplace_back(&removes, toRemoves.Finish());
    changes.emplace_back(&emails, fromEmails.Finish());
    history.Push("Move to Remove List", 0, std::move(changes));
  }
  {
    // A command that changed nothing leaves no step.
    ql::TListChangeRecorder recorder(removes);
    removes.Add("B@X.COM");
    std::vector<std::pair<ql::TAddressList*, ql::TListChange>> changes;
    changes.emplace_back(&removes, recorder.Finish());
    history.Push("Add", 1, std::move(changes));
  }
  ASSERT_EQ(history.UndoCount(), 2u);
  EXPECT_EQ(history.NextUndo()->name, "Move to Remove List");
  EXPECT_EQ(history.Undo().name, "Move to Remove List");
  EXPECT_EQ(Lines(emails), (V{"a@x.com", "b@x.com", "c@x.com"}));
  EXPECT_EQ(removes.Count(), 0);
  EXPECT_EQ(history.NextRedo()->name, "Move to Remove List");
  history.Undo();
  EXPECT_EQ(emails.Count(), 0);
  EXPECT_FALSE(history.CanUndo());
  history.Redo();
  EXPECT_EQ(history.NextUndo()->name, "Open");
  EXPECT_EQ(history.NextRedo()->name, "Move to Remove List");
  // A new command forgets what could be made again.
  {
    std::vector<std::pair<ql::TAddressList*, ql::TListChange>> changes;
    changes.emplace_back(&emails, ql::ClearRecorded(emails));
    history.Push("Clear", 0, std::move(changes));
  }
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.UndoCount(), 2u);

  // Past the budget the oldest steps go, the newest stays.
  ql::TUndoHistory small(1);
  for (const char* name : {"one", "two", "three"}) {
    ql::TListChangeRecorder recorder(emails);
    emails.Add(name);
    std::vector<std::pair<ql::TAddressList*, ql::TListChange>> changes;
    changes.emplace_back(&emails, recorder.Finish());
    small.Push(name, 0, std::move(changes));
  }
  EXPECT_EQ(small.UndoCount(), 1u);
  EXPECT_EQ(small.Undo().name, "three");
  EXPECT_EQ(small.RedoCount(), 1u);
  EXPECT_EQ(Lines(emails), (V{"one", "two"}));
}

}  // namespace

namespace {

// Clean List over many random lists: empty lines in runs, repeats in another
// letter case, garbage between lines from earlier deletes and edits.
TEST(UndoTest, CleanListOfRandomListsTakenBack) {
  std::mt19937 random(7);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ql::TAddressList list;
    std::vector<std::string> lines;
    const int n = 1 + static_cast<int>(random() % 3000);
    for (int i = 0; i < n; ++i) {
      const unsigned kind = random() % 10;
      if (kind == 0) {
        lines.emplace_back();
      } else if (kind == 1 && !lines.empty()) {
        std::string again = lines[random() % lines.size()];
        for (char& c : again) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        lines.push_back(again);
      } else {
        lines.push_back("u" + std::to_string(random() % 5000) + (kind == 2 ? "@@" : "@d") +
                        std::to_string(random() % 7) + ".com");
      }
    }
    list.AddLines(lines);
    for (int k = 0; k < 5 && list.Count() > 1; ++k) {
      list.Delete(static_cast<int>(random() % static_cast<unsigned>(list.Count())));
      list.Replace(static_cast<int>(random() % static_cast<unsigned>(list.Count())), "e@d1.com");
    }
    const V before = Lines(list);
    ql::TAddressList domains, texts, removes;
    domains.Add("d3.");
    removes.SetSorted(true);
    removes.Add("u1@d1.com");
    ql::TNullProgress progress;
    ql::TListChange change = ql::CleanListRecorded(list, domains, texts, removes, progress);
    const V after = Lines(list);
    change.Undo(list);
    ASSERT_EQ(Lines(list), before);
    change.Redo(list);
    ASSERT_EQ(Lines(list), after);
  }
}

// Reading a file stops inside it when the progress asks to, leaving the list.
TEST(UndoTest, OpenCancelledInsideAFileAddsNothing) {
  class TCancelled final : public ql::TNullProgress {
   public:
    bool Cancelled() const override { return true; }
  } cancelled;
  const std::string path = testing::TempDir() + "/undo_cancel.adr";
  ql::WriteFileAtomically(path, "x@x.com\r\ny@y.com\r\n");
  for (const bool sorted : {false, true}) {
    auto list = MakeList(sorted, kStart);
    const V before = Lines(*list);
    EXPECT_THROW(ql::OpenListFiles({path}, false, *list, &cancelled), ql::ECancelled);
    EXPECT_EQ(Lines(*list), before);
    list->Add("later@x.com");
    EXPECT_EQ(list->Count(), static_cast<int>(before.size()) + 1);
  }
  // A large file (read and split on two threads), stopped after a few chunks.
  class TCancelledLater final : public ql::TNullProgress {
   public:
    bool Cancelled() const override { return ++asked_ > 3; }

   private:
    mutable std::atomic<int> asked_{0};
  } later;
  std::string big;
  for (int i = 0; big.size() < (size_t{24} << 20); ++i)
    big += "user" + std::to_string(i) + "@example.com\r\n";
  ql::WriteFileAtomically(path, big);
  auto list = MakeList(false, kStart);
  EXPECT_THROW(ql::OpenListFiles({path}, false, *list, &later), ql::ECancelled);
  EXPECT_EQ(Lines(*list), kStart);
}

// Work that only reorders and deletes, recorded around it: taken back and
// made again exactly; when the work throws part of the way the list is back
// as it was and the exception goes on.
TEST(UndoTest, ReorderRecordedAroundAnyWork) {
  struct TWork {
    const char* name;
    std::function<void(ql::TAddressList&)> run;
    bool throws;
  };
  const auto sortAndDelete = [](ql::TAddressList& l) {
    l.SetSorted(true);
    l.SetSorted(false);
    l.Delete(0);
  };
  const std::vector<TWork> works = {
      {"nothing", [](ql::TAddressList&) {}, false},
      {"delete", [](ql::TAddressList& l) { l.Delete(2); }, false},
      {"sort and delete", sortAndDelete, false},
      {"sort and delete, then fail",
       [&](ql::TAddressList& l) {
         sortAndDelete(l);
         throw ql::ECancelled();
       },
       true},
  };
  for (const TWork& work : works) {
    SCOPED_TRACE(work.name);
    auto list = MakeList(false, kStart);
    const V before = Lines(*list);
    if (work.throws) {
      EXPECT_THROW(ql::RecordReorder(*list, [&] { work.run(*list); }), ql::ECancelled);
      EXPECT_EQ(Lines(*list), before);
      continue;
    }
    ql::TListChange change = ql::RecordReorder(*list, [&] { work.run(*list); });
    const V after = Lines(*list);
    EXPECT_EQ(change.Empty(), after == before);
    change.Undo(*list);
    EXPECT_EQ(Lines(*list), before);
    change.Redo(*list);
    EXPECT_EQ(Lines(*list), after);
  }
  // A cancel heard after the work, while the change is worked out.
  class TCancelled final : public ql::TNullProgress {
   public:
    bool Cancelled() const override { return true; }
  } cancelled;
  auto list = MakeList(false, kStart);
  EXPECT_THROW(ql::RecordReorder(
                   *list, [&] { sortAndDelete(*list); }, &cancelled),
               ql::ECancelled);
  EXPECT_EQ(Lines(*list), kStart);
}

// A list large enough to be recorded on two threads, with empty lines kept
// among the others (several at one arena offset, and a run of them) and a
// line past the packed length limit, taken back exactly: as read, with
// garbage between lines where some were deleted (also where the list is
// split in two), and with a line edited (its bytes then lie out of order,
// and the arena is rebuilt first).
TEST(UndoTest, LargeReorderWithEmptyLinesTakenBackExactly) {
  std::mt19937 random(7);
  V lines;
  for (int i = 0; i < 200000; ++i) {
    switch (random() % 8) {
      case 0:
        lines.emplace_back();
        break;
      case 1:
        lines.push_back("Dup" + std::to_string(random() % 50) + "@x.com");
        break;
      case 2:
        lines.push_back(std::string(300 + random() % 200, 'l') + "@long.x");
        break;
      default:
        lines.push_back("u" + std::to_string(random()) + "@x.com");
    }
    if (i == 1234) lines.insert(lines.end(), 40, "");
    if (i == 150500) lines.push_back(Long('q'));
  }
  const std::vector<std::pair<const char*, std::function<void(ql::TAddressList&, V&)>>> setups = {
      {"as read", [](ql::TAddressList&, V&) {}},
      {"lines deleted",
       [](ql::TAddressList& l, V& v) {
         // Every other line around the middle, so that garbage lies before
         // each line there.
         for (int i = 100040; i >= 99960; i -= 2) {
           l.Delete(i);
           v.erase(v.begin() + i);
         }
         l.Delete(5);
         v.erase(v.begin() + 5);
       }},
      {"a line edited",
       [](ql::TAddressList& l, V& v) {
         l.Replace(170000, "edited@x.com");
         v[170000] = "edited@x.com";
       }},
  };
  for (const auto& [name, setup] : setups) {
    SCOPED_TRACE(name);
    V before = lines;
    auto list = MakeList(false, lines);
    setup(*list, before);
    ASSERT_EQ(Lines(*list), before);
    ql::TListChange change = ql::RecordReorder(*list, [&] {
      list->SetSorted(true);
      list->SetSorted(false);
      for (int i = list->Count() - 1; i >= 0; i -= 3) list->Delete(i);
    });
    const V after = Lines(*list);
    ASSERT_FALSE(change.Empty());
    change.Undo(*list);
    EXPECT_EQ(Lines(*list), before);
    change.Redo(*list);
    EXPECT_EQ(Lines(*list), after);
  }
}

TEST(UndoTest, AdditionsRecordedAroundWorkAreTakenOutWhenItFails) {
  auto list = MakeList(false, kStart);
  ql::TListChange change = ql::RecordAdditions(*list, [&] { list->AddLines({"n@x.com", ""}); });
  EXPECT_EQ(change.AddedCount(), 2);
  change.Undo(*list);
  EXPECT_EQ(Lines(*list), kStart);
  EXPECT_THROW(ql::RecordAdditions(*list,
                                   [&] {
                                     list->Add("n@x.com");
                                     throw ql::ECancelled();
                                   }),
               ql::ECancelled);
  EXPECT_EQ(Lines(*list), kStart);
}

}  // namespace

namespace {

// The lines a change removed, as ranges of their indices before it: what an
// undo brings back, whatever the kind of change.
TEST(UndoTest, RemovedRangesNameTheLinesAnUndoBringsBack) {
  using R = std::vector<std::pair<int, int>>;
  const V start = {"e@x", "a@x", "d@x", "b@x", "c@x"};
  struct TCase {
    const char* name;
    std::function<ql::TListChange(ql::TAddressList&)> record;
    R removed;
  };
  const std::vector<TCase> cases = {
      {"delete some",
       [](ql::TAddressList& l) {
         ql::TListChangeRecorder r(l);
         r.Remove({0, 2, 3});
         return r.Finish();
       },
       R{{0, 0}, {2, 3}}},
      {"add", [](ql::TAddressList& l) { return ql::RecordAdditions(l, [&] { l.Add("f@x"); }); },
       R{}},
      {"clear", [](ql::TAddressList& l) { return ql::ClearRecorded(l); }, R{{0, 4}}},
      {"sort and delete",
       [](ql::TAddressList& l) {
         return ql::RecordReorder(l, [&] {
           l.SetSorted(true);
           l.SetSorted(false);
           l.Delete(0);  // a@x, index 1 before
           l.Delete(2);  // d@x, index 2 before
         });
       },
       R{{1, 2}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(false, start);
    ql::TListChange change = c.record(*list);
    EXPECT_EQ(change.RemovedRanges(), c.removed);
    // Only the first ranges when fewer are wanted.
    for (size_t most = 0; most <= c.removed.size(); ++most)
      EXPECT_EQ(change.RemovedRanges(most), R(c.removed.begin(), c.removed.begin() + most));
  }
}

}  // namespace
