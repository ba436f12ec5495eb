// Cleaning > Check Domains...: the program's only use of the network, started
// by the user. The distinct domains of the Email List are asked over DNS on
// the window's worker (progress in domains, Cancel), then the results dialog
// shows them; moving or deleting the addresses of domains is one undo step.
#include <QCursor>
#include <QLabel>
#include <cstdlib>
#include <unordered_set>

#include "qlBusyCursor.h"
#include "qlCheckDomainsDlg.h"
#include "qlDomainCheck.h"
#include "qlMailDomains.h"
#include "qlMainForm.h"
#include "qlStatusProgress.h"
#include "qlUndo.h"

namespace ql::ui {

void TformMain::actCheckDomainsExecute() {
  const ql::TAddressList& emails = *document_.EmailList();
  std::vector<ql::TMailDomain> domains;
  {
    const ql::ui::TBusyCursor busy;
    domains = ql::CollectMailDomains(emails);
  }
  ql::TDomainCheckOptions options;
  // The system's resolver configuration, unless a server is set (by a test,
  // or by the environment).
  options.servers = DomainCheckServer();
  if (options.servers.empty()) {
    const char* set = std::getenv("QUILLON_DNS_SERVER");
    if (set != nullptr) options.servers = set;
  }
  ql::TDomainChecker checker(options);
  std::vector<std::string> names;
  names.reserve(domains.size());
  for (const ql::TMailDomain& d : domains) names.push_back(d.domain);
  const QString resolver = QString::fromStdString(checker.Servers()) +
                           (checker.SystemServers() ? QStringLiteral(" (system configuration)")
                                                    : QStringLiteral(" (server set)"));
  hintPane_->setText(
      QStringLiteral("Asking %1 about %2 domains...").arg(resolver).arg(names.size()));
  std::vector<ql::TDomainResult> results;
  if (!RunWork(true, [&] { results = checker.Check(names, *cleanProgress_); })) {
    hintPane_->setText(QStringLiteral("Check Domains cancelled."));
    return;
  }
  hintPane_->clear();
  std::vector<TCheckedDomain> rows;
  rows.reserve(domains.size());
  for (size_t i = 0; i < domains.size(); ++i)
    rows.push_back({std::move(domains[i].domain), std::move(results[i]), domains[i].addresses});
  TformCheckDomains dialog(this, std::move(rows), resolver,
                           [this](const std::vector<std::string>& chosen, bool toRemoveList) {
                             return TakeAddressesOfDomains(chosen, toRemoveList);
                           });
  dialog.exec();
}

uint64_t TformMain::TakeAddressesOfDomains(const std::vector<std::string>& domains,
                                           bool toRemoveList) {
  ql::TAddressList& emails = *document_.EmailList();
  ql::TAddressList& removes = *document_.RemoveList();
  const std::unordered_set<std::string> chosen(domains.begin(), domains.end());
  const ql::ui::TBusyCursor busy;
  std::vector<int> indices;
  for (int i = 0; i < emails.Count(); ++i)
    if (chosen.count(ql::MailDomainOf(emails.Get(i))) > 0) indices.push_back(i);
  if (indices.empty()) return 0;
  TChanges changes;
  {
    ql::TUpdateGuard bracket(emails);
    if (toRemoveList) {
      // As Move to Remove List: offered from the last line up, so where two
      // are equal the later line's letter case is kept.
      ql::TAddressList moved;
      std::vector<std::string> lines;
      lines.reserve(indices.size());
      for (auto i = indices.rbegin(); i != indices.rend(); ++i) lines.emplace_back(emails.Get(*i));
      moved.AddLines(lines);
      ql::TListChangeRecorder toRemoves(removes);
      removes.AddList(moved);
      changes.emplace_back(&removes, toRemoves.Finish());
    }
    ql::TListChangeRecorder fromEmails(emails);
    fromEmails.Remove(indices);
    changes.emplace_back(&emails, fromEmails.Finish());
  }
  PushUndo(toRemoveList ? QStringLiteral("Move Domains to Remove List")
                        : QStringLiteral("Delete Domains"),
           std::move(changes));
  return indices.size();
}

}  // namespace ql::ui
