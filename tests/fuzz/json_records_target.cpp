/*
 * Feeds arbitrary bytes to the JSON reader of each tooling record type and writes back whatever
 * was accepted. The results are dropped, as the target looks only for crashes, hangs and leaks.
 */
#include <string_view>

#include "engine/core/log.hpp"
#include "fuzz_targets.hpp"
#include "reskin/build/console_config.hpp"
#include "reskin/build/reskin_loader.hpp"
#include "reskin/build/static_data_generator.hpp"
#include "reskin/build/utils.hpp"
#include "reskin/intake/files_fetcher.hpp"

namespace fuzz {
namespace {

/// Reads the text as a T, as the file readers do, and writes what was read back out.
template <class T>
void read_and_write(std::string_view text) {
    // Rejected text yields no record and is a normal outcome, so nothing is written for it.
    if (const auto record = Core::Utils::parseJsonObj<T>(text, "fuzz.json")) {
        engine::ordered_json json;
        to_json(json, *record);
        engine::dump_json(json, engine::json_readable_indent);
    }
}

}  // namespace

int json_records(const std::uint8_t* data, std::size_t size) {
    engine::set_log_to_stderr(false);
    // The size is passed along because the bytes need not end in a zero and may contain some.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_and_write<Core::ConsoleConfig::Configuration>(text);
    read_and_write<Core::FilesFetcher::FilesFetcherJson>(text);
    read_and_write<Core::ReskinLoader::NamesJson>(text);
    read_and_write<Core::ReskinLoader::KeystoreJson>(text);
    read_and_write<Core::ReskinLoader::ReskinBuildData>(text);
    read_and_write<Core::ReskinLoader::Config>(text);
    read_and_write<Core::StaticDataGenerator::StaticPropsJson>(text);
    return 0;
}

}  // namespace fuzz
