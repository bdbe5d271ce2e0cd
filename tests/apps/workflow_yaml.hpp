#pragma once

// Reads a CI workflow file as GitHub reads it, through Debian's python3-yaml, into JSON: a real
// YAML parser, so the tests check the document the service sees rather than a reader's guess.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"

namespace test_workflows {

namespace fs = std::filesystem;

inline const fs::path source_dir = fs::path(MEMORY_SOURCE_ASSETS).parent_path();
inline const fs::path workflows_dir = source_dir / "ci" / "github";

// GitHub reads YAML 1.2, where only true and false are booleans: PyYAML's own 1.1 rules would
// turn the key `on` into True. A key given twice, which GitHub refuses, is refused here too.
inline constexpr const char* yaml_to_json = R"(
import json, re, sys, yaml

class Loader(yaml.SafeLoader):
    pass

Loader.yaml_implicit_resolvers = {
    first: [(tag, rule) for tag, rule in rules if tag != "tag:yaml.org,2002:bool"]
    for first, rules in yaml.SafeLoader.yaml_implicit_resolvers.items()}
Loader.add_implicit_resolver("tag:yaml.org,2002:bool",
    re.compile(r"^(?:true|True|TRUE|false|False|FALSE)$"), list("tTfF"))

def mapping(loader, node):
    loader.flatten_mapping(node)
    keys = set()
    for key_node, _ in node.value:
        key = loader.construct_object(key_node, deep=True)
        if key in keys:
            raise yaml.constructor.ConstructorError(
                None, None, "the key %r is given twice" % (key,), key_node.start_mark)
        keys.add(key)
    return dict(loader.construct_pairs(node, deep=True))

Loader.add_constructor("tag:yaml.org,2002:map", mapping)
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        document = yaml.load(f, Loader=Loader)
except (OSError, yaml.YAMLError) as e:
    sys.exit("%s: %s" % (sys.argv[1], str(e).replace("\n", " ")))
json.dump(document, sys.stdout, default=str)
)";

/// Debian's interpreter, the one python3-yaml installs into (a python3 earlier on PATH may be
/// another installation without it).
inline const std::string python = "/usr/bin/python3";

/// The YAML document of `file` as JSON; a failure of the test (and null) when it does not parse.
inline nlohmann::json read_yaml(const fs::path& file) {
    std::string scratch = (fs::temp_directory_path() / "workflow_yaml_XXXXXX").string();
    if (::mkdtemp(scratch.data()) == nullptr) {
        ADD_FAILURE() << "can't make a temporary folder";
        return nullptr;
    }
    const test_programs::run_result run =
        test_programs::run(python, {"-c", yaml_to_json, file.string()}, scratch);
    std::error_code code;
    fs::remove_all(scratch, code);
    if (run.status == 127) {
        ADD_FAILURE() << python << " can't be started: install Debian's python3 and python3-yaml";
        return nullptr;
    }
    if (run.status != 0) {
        ADD_FAILURE() << "not a YAML document the service would read: " << run.err;
        return nullptr;
    }
    return nlohmann::json::parse(run.out, nullptr, false);
}

/// The workflow ci/github/NAME.
inline nlohmann::json workflow(const std::string& name) {
    return read_yaml(workflows_dir / name);
}

/// The steps of `job` whose `run` text holds `needle`.
inline std::vector<nlohmann::json> steps_running(const nlohmann::json& job,
                                                 const std::string& needle) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& step : job.value("steps", nlohmann::json::array())) {
        if (step.contains("run") &&
            step["run"].get<std::string>().find(needle) != std::string::npos) {
            found.push_back(step);
        }
    }
    return found;
}

/// The steps of `job` that use the action `action` (owner/name@version).
inline std::vector<nlohmann::json> steps_using(const nlohmann::json& job,
                                               const std::string& action) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& step : job.value("steps", nlohmann::json::array())) {
        if (step.value("uses", "") == action) {
            found.push_back(step);
        }
    }
    return found;
}

/// Whether a step of `job` installs the Debian package `package` with apt-get.
inline bool installs(const nlohmann::json& job, const std::string& package) {
    for (const nlohmann::json& step : steps_running(job, "apt-get install")) {
        std::istringstream lines(step["run"].get<std::string>());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("apt-get install") != std::string::npos &&
                (line + " ").find(" " + package + " ") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

/// `command` with each `$VARIABLE` named in `variables` taken out: what is left must hold no
/// shell syntax, so the command is the one program with its words and nothing else.
inline std::string without_variables(std::string command,
                                     const std::vector<std::string>& variables) {
    for (const std::string& v : variables) {
        for (std::size_t at; (at = command.find(v)) != std::string::npos;) {
            command.erase(at, v.size());
        }
    }
    return command;
}

}  // namespace test_workflows
