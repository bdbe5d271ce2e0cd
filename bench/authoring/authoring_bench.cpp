// The authoring form against its baselines, contenders alternating round by round in one run:
//   checking a folder of 100 card pictures of 300 × 300 (the folder widget's whole check: read,
//     header, decode, thumbnail, sprites)   vs  decoding the same files with SDL2_image alone,
//     on as many threads as the check uses  (target <= 1.1)
//   generating the game form from its 16 templates  (target: within one 60 fps frame, 16.7 ms)
//   exporting a full game package  vs  zipping the same files with the zip command  (<= 1.2)
// and, as a figure, the peak memory of a process checking a folder of 1000 such pictures.
// Each prints the median of its rounds with the range, and the ratio of the medians.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine/rounds.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/testing/harness.hpp"
#include "engine/testing/program_runner.hpp"
#include "reskin/authoring/MBImagesFolderInput.hpp"
#include "reskin/authoring/MBPropsToFiles.hpp"
#include "reskin/authoring/picture_check.hpp"
#include "reskin/authoring/widget_support.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "scenes/registry.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int folder_pictures = 100;
constexpr int many_pictures = 1000;
constexpr int rounds = 21;

fs::path& scratch() {
    static fs::path folder;
    return folder;
}

/// A folder of `count` card pictures of 300 × 300: the game's own cards, copied round.
fs::path card_folder(const std::string& name, int count) {
    fs::path folder = scratch() / name;
    fs::create_directories(folder);
    std::vector<fs::path> cards;
    for (const auto& e :
         fs::directory_iterator(fs::path(MEMORY_SOURCE_ASSETS) / "Resources" / "cards_front")) {
        if (e.path().extension() == ".png") {
            cards.push_back(e.path());
        }
    }
    std::sort(cards.begin(), cards.end());
    for (int i = 0; i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "card_%04d.png", i);
        fs::copy_file(cards[static_cast<std::size_t>(i) % cards.size()], folder / file,
                      fs::copy_options::overwrite_existing);
    }
    return folder;
}

/// The median of a contender's rounds, with the range, in milliseconds.
using figure = bench::summary;
using bench::summarise;

template <class F>
double time_ms(F&& f) {
    const auto begin = clock_type::now();
    f();
    return std::chrono::duration<double, std::milli>(clock_type::now() - begin).count();
}

std::map<std::string, figure>& figures() {
    static std::map<std::string, figure> f;
    return f;
}

/// Runs the contenders one after another in every round, so that a change in the machine's
/// load touches all of them alike.
void alternate(benchmark::State& state,
               const std::vector<std::pair<std::string, std::function<void()>>>& contenders) {
    for (auto _ : state) {
        std::map<std::string, std::vector<double>> samples;
        for (const auto& [name, run] : contenders) {
            run();  // warm: page cache, fonts, templates
        }
        for (int r = 0; r < rounds; ++r) {
            for (const auto& [name, run] : contenders) {
                samples[name].push_back(time_ms(run));
            }
        }
        for (const auto& [name, ms] : samples) {
            figures()[name] = summarise(ms);
            state.counters[name + "_ms"] = figures()[name].median;
        }
    }
}

std::unique_ptr<engine::testing::harness> form_world() {
    auto h = std::make_unique<engine::testing::harness>(1280, 720);
    h->load("reskin_scene");
    h->step(2);
    return h;
}

/// The folder widget's whole check. Fair floor: SDL_image decoding the same files with no
/// checks, no conversion and no thumbnails, on as many threads as the check itself uses.
void BM_check_a_folder_of_100_card_pictures(benchmark::State& state) {
    const fs::path folder = card_folder("cards_100", folder_pictures);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        files.push_back(e.path());
    }
    auto h = form_world();
    engine::world& w = h->get_world();
    engine::object* copy = w.instantiate("images_folder_input/images_folder_input", w.scene_root());
    auto& input = *copy->get_component<MBImagesFolderInput>();
    std::size_t accepted = 0;
    input.Init(
        "bench", "Cards folder:", 10, {300.0f, 300.0f},
        [&](std::optional<std::vector<engine::sprite_ptr>> sprites,
            const std::optional<std::string>&) { accepted = sprites ? sprites->size() : 0; });
    h->step();
    const unsigned threads = authoring::picture_check_threads(files.size());
    auto decode_alone = [&] {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                SDL_Surface* s = IMG_LoadPNG_RW(SDL_RWFromFile(files[i].c_str(), "rb"));
                benchmark::DoNotOptimize(s);
                SDL_FreeSurface(s);
                SDL_ClearError();
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) {
            pool.emplace_back(work);
        }
        work();
        for (auto& t : pool) {
            t.join();
        }
    };
    alternate(state, {{"folder_check", [&] { input.processFilePath(folder.string()); }},
                      {"sdl_image_decode", decode_alone}});
    h->step();  // the old thumbnails go
    state.counters["threads"] = threads;
    if (accepted != files.size()) {
        state.SkipWithError("the folder was not accepted");
    }
}
BENCHMARK(BM_check_a_folder_of_100_card_pictures)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The game form from its 16 templates; with the frame after it in which the widgets start and
/// show their prompts (nothing remembered); and with its first frame drawn by the software
/// renderer as well (every text rendered once): the form as the designer first sees it.
void BM_generate_the_game_form(benchmark::State& state) {
    auto h = std::make_unique<engine::testing::harness>(1280, 720);
    auto generate = [&] {
        h->load("reskin_scene");
        auto& form = *h->find("reskin_canvas")->get_component<MBPropsToFiles>();
        form.GenerateUI(typeid(reskinScripts::ReskinClass), "reskin", "game_reskin", "start_scene");
    };
    auto generate_and_start = [&] {
        h->load("reskin_scene");
        h->step(2);
    };
    auto generate_start_and_draw = [&] {
        h->load("reskin_scene");
        h->step(2);
        h->backend().request_capture();
        h->step();
    };
    alternate(state, {{"generate_ui", generate},
                      {"generate_and_start", generate_and_start},
                      {"generate_start_and_draw", generate_start_and_draw}});
}
BENCHMARK(BM_generate_the_game_form)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Runs a program without a shell in `folder`, its output discarded.
void run_in(const std::vector<std::string>& argv, const fs::path& folder) {
    test_programs::quiet_run how;
    how.folder = folder;
    test_programs::run_quietly(argv, how);
}

/// A full game package: five pictures, twelve cards and ten colours, exported by the form.
/// Fair floor: the zip command packing the same files from a tree laid out as the package.
void BM_export_a_full_game_package(benchmark::State& state) {
    const fs::path assets = MEMORY_SOURCE_ASSETS;
    const fs::path cards = assets / "Resources" / "cards_front";
    auto dialogs = std::make_unique<engine::scripted_file_dialogs>();
    engine::scripted_file_dialogs* answers = dialogs.get();
    engine::set_file_dialogs(std::move(dialogs));
    const std::pair<const char*, fs::path> pictures[] = {
        {"img_inptgame_reskin1", assets / "game_backround.png"},
        {"img_inptgame_reskin6", assets / "score.png"},
        {"img_inptgame_reskin7", assets / "rate_us.png"},
        {"img_inptgame_reskin8", assets / "you_won.png"},
        {"img_inptgame_reskin11", assets / "foot_print.png"}};
    for (const auto& [key, file] : pictures) {
        authoring::remember(key, file.string());
    }
    authoring::remember("imgs_folder_inptgame_reskin10", cards.string());
    for (int id : {2, 3, 4, 5, 9, 12, 13, 14, 15, 16}) {
        authoring::remember("clr_pckrgame_reskin" + std::to_string(id), "#F441C4");
    }
    auto h = form_world();
    auto& form = *h->find("reskin_canvas")->get_component<MBPropsToFiles>();

    // The baseline's tree: what the package holds, laid out as it holds it.
    const fs::path tree = scratch() / "zip_tree";
    fs::create_directories(tree / "Assets" / "Resources" / "cards_front");
    const char* names[] = {"game_backround.png", "score.png", "rate_us.png", "you_won.png",
                           "foot_print.png"};
    for (const char* name : names) {
        fs::copy_file(assets / name, tree / "Assets" / name, fs::copy_options::overwrite_existing);
    }
    for (const auto& e : fs::directory_iterator(cards)) {
        fs::copy_file(e.path(), tree / "Assets" / "Resources" / "cards_front" / e.path().filename(),
                      fs::copy_options::overwrite_existing);
    }
    const fs::path out = scratch() / "out";
    fs::create_directories(out);
    std::string message;
    auto export_package = [&] {
        answers->queue_answer({(out / "pack.reskin").string()});
        const auto exported = form.tryExport();
        message = exported ? std::string() : exported.error();
    };
    // The props file the export writes, for the baseline to pack too.
    export_package();
    run_in({"unzip", "-o", "-q", (out / "pack.reskin").string(), "props.json"}, tree);
    auto zip_command = [&] {
        fs::remove(out / "baseline.zip");
        run_in({"zip", "-q", "-r", (out / "baseline.zip").string(), "Assets", "props.json"}, tree);
    };
    alternate(state, {{"export", export_package}, {"zip_command", zip_command}});
    if (!message.empty()) {
        state.SkipWithError(message.c_str());
    }
    state.counters["package_kB"] = static_cast<double>(fs::file_size(out / "pack.reskin")) / 1e3;
    engine::set_file_dialogs(nullptr);
}
BENCHMARK(BM_export_a_full_game_package)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The child process: checks a folder of 1000 card pictures through the widget and ends.
int check_many() {
    const fs::path folder = card_folder("cards_1000", many_pictures);
    auto h = form_world();
    engine::world& w = h->get_world();
    engine::object* copy = w.instantiate("images_folder_input/images_folder_input", w.scene_root());
    auto& input = *copy->get_component<MBImagesFolderInput>();
    std::size_t accepted = 0;
    input.Init(
        "bench", "Cards folder:", 10, {300.0f, 300.0f},
        [&](std::optional<std::vector<engine::sprite_ptr>> sprites,
            const std::optional<std::string>&) { accepted = sprites ? sprites->size() : 0; });
    h->step();
    input.processFilePath(folder.string());
    h->backend().request_capture();
    h->step();  // drawn once: the thumbnails are uploaded
    std::printf("%zu\n", accepted);
    return accepted == static_cast<std::size_t>(many_pictures) ? 0 : 1;
}

/// Peak memory (KiB) of a child process running this program with `mode`.
long child_peak_kib(const char* self, const char* mode) {
    long peak = -1;
    test_programs::quiet_run how;
    how.peak_kib = &peak;
    return test_programs::run_quietly({self, mode}, how) == 0 ? peak : -1;
}

void set_up_process(const char* name) {
    engine::set_data_path(MEMORY_SOURCE_ASSETS);
    engine::set_log_to_stderr(false);
    engine::set_probe_url("http://127.0.0.1:9/");
    scratch() = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    fs::create_directories(scratch());
    engine::preferences::set_path(scratch() / "prefs.sqlite3");
    scenes::register_all();
}

void print(const char* what, const figure& f) {
    std::printf("  %-34s median %8.2f ms  (range %.2f .. %.2f)\n", what, f.median, f.low, f.high);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--check-1000") == 0) {
        set_up_process("authoring_bench_child_");
        const int status = check_many();
        clear_reskin_slots();
        engine::preferences::close_instance();
        fs::remove_all(scratch());
        return status;
    }
    set_up_process("authoring_bench_");
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    const long many_kib = length > 0 ? child_peak_kib(self, "--check-1000") : -1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto& f = figures();
    auto ratio = [&](const char* name, const char* tool, const char* baseline, double target) {
        if (f.count(tool) == 0 || f.count(baseline) == 0) {
            return;
        }
        std::printf("%s\n", name);
        print(tool, f[tool]);
        print(baseline, f[baseline]);
        const double value = f[tool].median / f[baseline].median;
        std::printf("  ratio %.3f (target <= %.1f) %s\n", value, target,
                    value <= target ? "ok" : "OVER TARGET");
    };
    ratio("checking a folder of 100 card pictures of 300 x 300", "folder_check", "sdl_image_decode",
          1.1);
    if (f.count("generate_ui") != 0) {
        std::printf("generating the game form (16 templates)\n");
        print("generate_ui", f["generate_ui"]);
        print("generate_and_start (a ready form)", f["generate_and_start"]);
        print("generate_start_and_draw (software)", f["generate_start_and_draw"]);
        std::printf("  target: within one frame of 16.7 ms: %s\n",
                    f["generate_ui"].median <= 16.7 ? "ok" : "OVER TARGET");
    }
    ratio("exporting a full game package", "export", "zip_command", 1.2);
    std::printf(
        "figure: peak memory of a process checking a folder of %d card pictures = %.1f MB\n",
        many_pictures, static_cast<double>(many_kib) / 1024.0);
    clear_reskin_slots();
    engine::preferences::close_instance();
    engine::shutdown_web_requests();
    fs::remove_all(scratch());
    benchmark::Shutdown();
    return 0;
}
