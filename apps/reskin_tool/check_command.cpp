/*
 * Checks the path in args[0], which the command table's minimum of one operand guarantees, prints
 * the report in the chosen form and returns the report's own verdict.
 */
#include "apps/reskin_tool/check_command.hpp"

#include <cstdio>

#include "reskin/tooling/package_check.hpp"

namespace reskin_tool {

bool check_command(const std::vector<std::string>& args, const std::string& flag) {
    const Core::PackageCheck::Report report = Core::PackageCheck::Check(args[0]);
    const std::string text =
        flag == "--json" ? Core::PackageCheck::ToJson(report) : Core::PackageCheck::ToText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return report.clean();
}

}  // namespace reskin_tool
