/*
 * Tests two mail-domain helpers. MailDomainOf takes the text after the last @, lower-cases it and
 * drops a trailing dot, giving an empty string when no domain is left; letters are folded for
 * UTF-8 input and only ASCII letters otherwise. CollectMailDomains lists each domain once, in
 * order of first appearance, with how many lines carry it.
 */
#include <gtest/gtest.h>

#include "qlMailDomains.h"

namespace ql {
namespace {

TEST(MailDomains, DomainOfALine) {
  const std::pair<const char*, const char*> cases[] = {
      {"a@Example.COM", "example.com"},
      {"a@example.com.", "example.com"},
      {"\"x@y\"@Host.org", "host.org"},  // the last "@" starts the domain
      {"josé@Bücher.DE", "bücher.de"},
      {"a@ÉXAMPLE.fr", "éxample.fr"},
      {"a@\xC3.COM", "\xC3.com"},  // not UTF-8: ASCII letters only
      {"no-at-sign", ""},
      {"a@", ""},
      {"a@.", ""},
      {"", ""},
  };
  for (const auto& [line, domain] : cases) EXPECT_EQ(MailDomainOf(line), domain) << line;
}

TEST(MailDomains, DistinctInOrderOfFirstAppearanceWithCounts) {
  TAddressList list;
  for (const char* line : {"a@b.com", "junk", "c@X.org", "d@B.COM", "e@x.org", "f@b.com", "g@"})
    list.Add(line);
  const std::vector<TMailDomain> domains = CollectMailDomains(list);
  ASSERT_EQ(domains.size(), 2u);
  EXPECT_EQ(domains[0].domain, "b.com");
  EXPECT_EQ(domains[0].addresses, 3u);
  EXPECT_EQ(domains[1].domain, "x.org");
  EXPECT_EQ(domains[1].addresses, 2u);
}

}  // namespace
}  // namespace ql
