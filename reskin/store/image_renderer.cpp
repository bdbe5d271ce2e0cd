#include "reskin/store/image_renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/io/child_process.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/build/tooling_settings.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

// Everything the game reads and writes is in the work folder, its working folder, under
// these names: the scripts then hold no path from outside.
constexpr const char* PLAYED_PREFS_FILE = "played.sqlite3";
constexpr const char* PREFS_SUFFIXES[] = {"", "-wal", "-shm", "-journal"};
// The connectivity probe of the menu asks this closed local port, so no run reaches out.
constexpr const char* LOCAL_PROBE = "http://127.0.0.1:9/";
// The window a game opens with; every picture sets its own size.
constexpr const char* FIRST_WINDOW = "640x480";

std::string last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    const std::size_t newline = text.rfind('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

std::string describe(const ImageShot& shot) {
    return fmt::format("{} {} {}x{}", shot.scene, shot.language, shot.width, shot.height);
}

/// The state lines of a run's standard output, one a finished segment.
std::vector<std::string> state_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) {
            end = out.size();
        }
        if (out.compare(at, 1, "{") == 0) {
            lines.push_back(out.substr(at, end - at));
        }
        at = end + 1;
    }
    return lines;
}

/// The index of `item` in `items`, added at the end when it is not there yet.
template <class T>
std::size_t index_of(std::vector<T>& items, const T& item) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == item) {
            return i;
        }
    }
    items.push_back(item);
    return items.size() - 1;
}

/// The group of a language: one game runs each group.
std::size_t group_of(std::string_view language) {
    std::size_t at = 0;
    for (const char* known : ImageSteps::LANGUAGES) {
        if (language == known) {
            return at;
        }
        ++at;
    }
    return 0;
}

/// Writes the picture's colours without its alpha as a PNG of colour type 2 into `file`,
/// encoded by libpng (through SDL_image) as the engine writes its own PNGs. The colours are
/// packed in the picture's own pixels (its alpha is gone after), so that no second copy of the
/// pixels is made.
bool write_rgb_png(engine::picture& pic, const fs::path& file, std::string& error) {
    const std::size_t pixels = pic.rgba.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        // Moving down, never over a byte still to be read.
        pic.rgba[3 * i] = pic.rgba[4 * i];
        pic.rgba[3 * i + 1] = pic.rgba[4 * i + 1];
        pic.rgba[3 * i + 2] = pic.rgba[4 * i + 2];
    }
    const std::size_t rgb_size = pixels * 3;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(pic.rgba.data(), pic.width, pic.height, 24,
                                           pic.width * 3, SDL_PIXELFORMAT_RGB24),
        SDL_FreeSurface);
    if (!surface) {
        error =
            fmt::format("can't hold a {}x{} picture: {}", pic.width, pic.height, SDL_GetError());
        return false;
    }
    // Deflate grows what it cannot shrink by a few bytes a block: the rows' filter bytes and
    // the chunks' headers are all a PNG holds besides. Left unfilled, so that only the part
    // the PNG takes is ever given memory.
    const std::size_t room =
        rgb_size + rgb_size / 100 + static_cast<std::size_t>(pic.height) + 65536;
    const std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
    SDL_RWops* rw = SDL_RWFromMem(out.get(), static_cast<int>(room));
    if (rw == nullptr) {
        error = fmt::format("no stream for the picture: {}", SDL_GetError());
        return false;
    }
    const bool saved = IMG_SavePNG_RW(surface.get(), rw, 0) == 0;
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    if (!saved || size <= 0) {
        error = fmt::format("the picture does not encode as PNG: {}", SDL_GetError());
        return false;
    }
    return engine::write_file_bytes(
        file, std::span<const unsigned char>(out.get(), static_cast<std::size_t>(size)), error);
}

/// Rewrites the game's picture `file` without its alpha; false and `error` when it cannot.
bool make_opaque(const fs::path& file, std::string& error) {
    std::optional<engine::picture> drawn;
    {
        // The file's bytes go before the encode.
        const auto bytes = engine::read_file_bytes(file, error);
        if (!bytes) {
            error = "the game wrote no picture: " + error;
            return false;
        }
        drawn = engine::decode_picture(*bytes, error);
    }
    if (!drawn) {
        error = "the game's picture does not decode: " + error;
        return false;
    }
    return write_rgb_png(*drawn, file, error);
}

/// Memory the pictures being made opaque at once may take: a picture holds its decoded pixels
/// twice while it decodes, so at 1080x1920 this lets seven go side by side, and the step stays
/// well below what the games took while they drew.
constexpr std::size_t opaque_memory_budget = 128ULL << 20;

/// How many pictures of at most `largest_pixels` pixels are made opaque at once.
std::size_t opaque_threads(std::size_t largest_pixels) {
    const std::size_t each = std::max<std::size_t>(largest_pixels * 8, 1);
    return std::clamp<std::size_t>(opaque_memory_budget / each, 1, 8);
}

/// Runs `work(i)` for each i below `count` on at most `most` threads; on the calling thread
/// alone when no thread is to be had.
void on_threads(std::size_t count, std::size_t most, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    const std::size_t wanted =
        std::min<std::size_t>({count, std::max(1u, std::thread::hardware_concurrency()), most});
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            threads.emplace_back([&] {
                run();
                engine::end_picture_thread();
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace

ImageRenderer::ImageRenderer(fs::path game, fs::path work_folder, std::uint64_t seed)
    : _game(std::move(game)), _work(std::move(work_folder)), _seed(seed) {}

bool ImageRenderer::copy_played_prefs(const std::string& name, std::string& error) const {
    for (const char* suffix : PREFS_SUFFIXES) {
        std::error_code code;
        const fs::path from = _work / (std::string(PLAYED_PREFS_FILE) + suffix);
        if (fs::exists(from, code)) {
            fs::copy_file(from, _work / (name + suffix), fs::copy_options::overwrite_existing,
                          code);
            if (code) {
                error = fmt::format("can't copy {}: {}", from.string(), code.message());
                return false;
            }
        }
    }
    return true;
}

std::string ImageRenderer::next_prefs() {
    return fmt::format("prefs-{}.sqlite3", _prefs_made++);
}

ImageRenderer::run_report ImageRenderer::run_segments(const std::vector<ImageShot>& shots,
                                                      const std::vector<segment>& segments,
                                                      const std::string& script_file,
                                                      const std::string& prefs) {
    run_report report;
    std::string script;
    for (const segment& s : segments) {
        script += s.script;
    }
    std::string error;
    if (!engine::write_text_file(_work / script_file, script, error)) {
        report.outcome = Outcome::failed;
        report.error = fmt::format("can't write {}: {}", (_work / script_file).string(), error);
        return report;
    }
    const std::vector<std::string> argv = {
        _game.string(), "--headless",
        "--data-path",  engine::normal_absolute(data_path()).string(),
        "--prefs",      prefs,
        "--probe-url",  LOCAL_PROBE,
        "--window",     FIRST_WINDOW,
        "--lang",       ImageSteps::LANGUAGES[0],
        "--seed",       std::to_string(_seed),
        "--script",     script_file,
    };
    const engine::program_result run = engine::run_program(_game, argv, _work);
    if (!run.start_error.empty()) {
        report.outcome = Outcome::failed;
        report.error = fmt::format("can't start {}: {}", _game.string(), run.start_error);
        return report;
    }
    report.dumps = state_lines(run.out);
    if (run.status == 0 && report.dumps.size() == segments.size()) {
        return report;
    }
    // Each segment ends on its state line: the first one missing is the picture being drawn.
    const segment& at = segments[std::min(report.dumps.size(), segments.size() - 1)];
    const ImageShot& shot = shots[at.shot];
    report.dumps.resize(std::min(report.dumps.size(), segments.size()));
    if (run.status != 0 &&
        run.err.find(fmt::format("no scene named '{}'", shot.scene)) != std::string::npos) {
        report.outcome = Outcome::no_such_scene;
        return report;
    }
    report.outcome = Outcome::failed;
    report.error = run.status != 0
                       ? fmt::format("{}: the game ended with status {}: {}", describe(shot),
                                     run.status, last_line(run.err))
                       : fmt::format("{}: the game ended before the end of its script: {}",
                                     describe(shot), last_line(run.err));
    return report;
}

std::vector<ImageRenderer::run_report> ImageRenderer::run_groups(
    const std::vector<ImageShot>& shots, const std::vector<std::vector<segment>>& groups,
    std::string_view name) {
    std::vector<run_report> reports(groups.size());
    std::vector<std::string> prefs(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::string error;
        prefs[g] = next_prefs();
        if (!groups[g].empty() && !copy_played_prefs(prefs[g], error)) {
            reports[g].outcome = Outcome::failed;
            reports[g].error = error;
        }
    }
    // The games of the groups run at the same time: each draws its own pictures.
    std::vector<std::thread> games;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].empty() || reports[g].outcome != Outcome::written) {
            continue;
        }
        const auto run = [&, g] {
            reports[g] =
                run_segments(shots, groups[g], fmt::format("{}-{}.txt", name, g), prefs[g]);
        };
        try {
            games.emplace_back(run);
        } catch (const std::system_error&) {
            // No thread to be had: this group's game runs on its own, before the others end.
            run();
        }
    }
    for (std::thread& game : games) {
        game.join();
    }
    return reports;
}

bool ImageRenderer::place(const ImageShot& shot, const fs::path& drawn) {
    std::string error;
    const auto bytes = engine::read_file_bytes(drawn, error);
    if (!bytes) {
        engine::log_error(fmt::format("{}: the game wrote no picture: {}", describe(shot), error));
        return false;
    }
    const std::optional<engine::picture_size> size = engine::read_picture_size(*bytes);
    if (!size || size->width != shot.width || size->height != shot.height) {
        engine::log_error(fmt::format("{}: the game drew {}x{}, not {}x{}", describe(shot),
                                      size ? size->width : 0, size ? size->height : 0, shot.width,
                                      shot.height));
        return false;
    }
    // Written beside the target, synced and renamed: an interrupted step leaves no half file.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!engine::replace_file_contents(shot.file, text, error)) {
        engine::log_error(fmt::format("can't write {}: {}", shot.file.string(), error));
        return false;
    }
    return true;
}

bool ImageRenderer::play_once() {
    std::string error;
    if (!engine::write_text_file(_work / "launch.txt", "frames 1\n", error)) {
        engine::log_error(
            fmt::format("can't write {}: {}", (_work / "launch.txt").string(), error));
        return false;
    }
    const std::vector<std::string> argv = {
        _game.string(), "--headless",
        "--data-path",  engine::normal_absolute(data_path()).string(),
        "--prefs",      PLAYED_PREFS_FILE,
        "--probe-url",  LOCAL_PROBE,
        "--window",     FIRST_WINDOW,
        "--lang",       ImageSteps::LANGUAGES[0],
        "--seed",       std::to_string(_seed),
        "--script",     "launch.txt",
    };
    const engine::program_result run = engine::run_program(_game, argv, _work);
    if (!run.start_error.empty()) {
        engine::log_error(fmt::format("can't start {}: {}", _game.string(), run.start_error));
        return false;
    }
    if (run.status != 0) {
        engine::log_error(fmt::format("start_scene en {}: the game ended with status {}: {}",
                                      FIRST_WINDOW, run.status, last_line(run.err)));
        return false;
    }
    return true;
}

bool ImageRenderer::finished(const std::vector<run_report>& reports, const slot& at) {
    return at.index < reports[at.group].dumps.size();
}

ImageRenderer::Outcome ImageRenderer::stopped(const run_report& report, std::size_t shot,
                                              std::size_t& failed) {
    failed = shot;
    if (report.outcome == Outcome::failed) {
        engine::log_error(report.error);
    }
    return report.outcome == Outcome::no_such_scene ? Outcome::no_such_scene : Outcome::failed;
}

bool ImageRenderer::plan_run(run_plan& plan, std::size_t shot, const ImageDrawing& drawing,
                             const std::string& then) {
    const std::string prefs = next_prefs();
    std::string error;
    if (!copy_played_prefs(prefs, error)) {
        engine::log_error(error);
        return false;
    }
    std::vector<segment>& group = plan.groups[group_of(drawing.language)];
    plan.slots.push_back({group_of(drawing.language), group.size()});
    group.push_back({shot, ImageSteps::launchScript(drawing, prefs, _seed) + then});
    return true;
}

bool ImageRenderer::plan_deals(const std::vector<ImageShot>& shots, run_plan& deals) {
    deals.of_shot.assign(shots.size(), 0);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (!shots[i].turn_a_pair) {
            continue;
        }
        const ImageDrawing deal = ImageSteps::drawingOf(shots[i], std::nullopt);
        const std::size_t known = deals.items.size();
        deals.of_shot[i] = index_of(deals.items, deal);
        if (deals.of_shot[i] != known) {
            continue;
        }
        if (!plan_run(deals, i, deal,
                      ImageSteps::dealScript(ImageSteps::menuButtonOf(deal.scene)))) {
            return false;
        }
    }
    return true;
}

std::optional<ImageRenderer::Outcome> ImageRenderer::first_unread_deal(
    const std::vector<ImageShot>& shots, const run_plan& deals,
    const std::vector<run_report>& reports, std::size_t& failed) {
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (!shots[i].turn_a_pair) {
            continue;
        }
        const slot& at = deals.slots[deals.of_shot[i]];
        if (!finished(reports, at)) {
            return stopped(reports[at.group], deals.groups[at.group][at.index].shot, failed);
        }
    }
    return std::nullopt;
}

bool ImageRenderer::plan_drawings(const std::vector<ImageShot>& shots, const run_plan& deals,
                                  const std::vector<run_report>& deal_reports, run_plan& draws) {
    draws.of_shot.assign(shots.size(), 0);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        std::optional<std::pair<std::string, std::string>> pair;
        if (shots[i].turn_a_pair) {
            const slot& at = deals.slots[deals.of_shot[i]];
            pair = ImageSteps::pickPair(deal_reports[at.group].dumps[at.index]);
        }
        const ImageDrawing drawing = ImageSteps::drawingOf(shots[i], pair);
        const std::size_t known = draws.items.size();
        draws.of_shot[i] = index_of(draws.items, drawing);
        if (draws.of_shot[i] != known) {
            continue;
        }
        if (!plan_run(draws, i, drawing,
                      ImageSteps::drawScript(drawing, fmt::format("draw-{}.png", known)))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> ImageRenderer::make_store_pictures_opaque(
    const std::vector<ImageShot>& shots, const run_plan& draws,
    const std::vector<run_report>& reports) const {
    std::vector<bool> opaque(draws.items.size(), false);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        opaque[draws.of_shot[i]] = opaque[draws.of_shot[i]] || ImageSteps::isOpaque(shots[i].list);
    }
    std::vector<std::size_t> to_opaque;
    std::size_t largest = 0;
    for (std::size_t d = 0; d < draws.items.size(); ++d) {
        if (opaque[d] && finished(reports, draws.slots[d])) {
            to_opaque.push_back(d);
            largest = std::max(largest, static_cast<std::size_t>(draws.items[d].width) *
                                            static_cast<std::size_t>(draws.items[d].height));
        }
    }
    std::vector<std::string> errors(draws.items.size());
    on_threads(to_opaque.size(), opaque_threads(largest), [&](std::size_t i) {
        const std::size_t d = to_opaque[i];
        std::string error;
        if (!make_opaque(_work / fmt::format("draw-{}.png", d), error)) {
            errors[d] = error;
        }
    });
    return errors;
}

ImageRenderer::Outcome ImageRenderer::place_all(
    const std::vector<ImageShot>& shots, const run_plan& draws,
    const std::vector<run_report>& reports, const std::vector<std::string>& opaque_errors,
    const std::function<void(const ImageShot&)>& written, std::size_t& failed) {
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::size_t d = draws.of_shot[i];
        const slot& at = draws.slots[d];
        if (!finished(reports, at)) {
            return stopped(reports[at.group], draws.groups[at.group][at.index].shot, failed);
        }
        if (draws.items[d].pair) {
            const int up = ImageSteps::facesUp(reports[at.group].dumps[at.index]);
            if (up != 2) {
                engine::log_error(fmt::format(
                    "{}: {} cards show their faces, not the pair of {} and {}", describe(shots[i]),
                    up, draws.items[d].pair->first, draws.items[d].pair->second));
                failed = i;
                return Outcome::failed;
            }
        }
        if (!opaque_errors[d].empty()) {
            engine::log_error(fmt::format("{}: {}", describe(shots[i]), opaque_errors[d]));
            failed = i;
            return Outcome::failed;
        }
        if (!place(shots[i], _work / fmt::format("draw-{}.png", d))) {
            failed = i;
            return Outcome::failed;
        }
        written(shots[i]);
    }
    return Outcome::written;
}

ImageRenderer::Outcome ImageRenderer::render(const std::vector<ImageShot>& shots,
                                             const std::function<void(const ImageShot&)>& written,
                                             std::size_t& failed) {
    failed = 0;
    if (shots.empty()) {
        return Outcome::written;
    }
    if (!play_once()) {
        return Outcome::failed;
    }
    // The deals of the store screenshots: the same seed and preferences deal the same board
    // again, so a pair read here is still a pair when the picture is drawn.
    run_plan deals;
    if (!plan_deals(shots, deals)) {
        return Outcome::failed;
    }
    const std::vector<run_report> deal_reports = run_groups(shots, deals.groups, "deals");
    if (const std::optional<Outcome> stop = first_unread_deal(shots, deals, deal_reports, failed)) {
        return *stop;
    }
    // The drawings, each once, in the order of their first shot.
    run_plan draws;
    if (!plan_drawings(shots, deals, deal_reports, draws)) {
        return Outcome::failed;
    }
    const std::vector<run_report> draw_reports = run_groups(shots, draws.groups, "draw");
    // The pictures the stores take lose their alpha, each drawing once, side by side: re-encoding
    // is most of the time a picture costs once the games have drawn it.
    const std::vector<std::string> opaque_errors =
        make_store_pictures_opaque(shots, draws, draw_reports);
    // In the order of the shots, so that a failure leaves the files before it written.
    return place_all(shots, draws, draw_reports, opaque_errors, written, failed);
}

}  // namespace Core
