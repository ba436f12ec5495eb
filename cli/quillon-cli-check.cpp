// quillon-cli check: the address check on the command line.
#include <cstdio>

#include "qlEmailUtils.h"
#include "quillon-cli-common.h"

namespace qlcli {

const char* const kCheckUsage = "quillon-cli check ADDRESS...";

int RunCheck(const std::vector<std::string>& args) {
  // Addresses may begin with "-" ("-@-.-" is valid), so only --help and "--"
  // are read as options here.
  std::vector<std::string> addresses;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::printf("usage: %s\n", kCheckUsage);
      return kExitOk;
    } else {
      addresses.push_back(arg);
    }
  }
  if (addresses.empty()) throw EUsage("no address given");
  bool allValid = true;
  for (const std::string& address : addresses) {
    const bool valid = ql::IsValidEmail(address);
    allValid = allValid && valid;
    std::printf("%s\t%s\n", address.c_str(), valid ? "valid" : "invalid");
  }
  return allValid ? kExitOk : kExitFailure;
}

}  // namespace qlcli
