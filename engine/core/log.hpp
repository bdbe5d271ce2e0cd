#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class log_level { info, error };

/// Writes an information line to standard error exactly as given, and to the installed sinks.
void log_info(std::string_view line);
/// Writes an error line to standard error exactly as given, and to the installed sinks.
void log_error(std::string_view line);

/// Turns the copy of log lines on standard error off or on (tests keep their output quiet).
void set_log_to_stderr(bool enabled);

/// A captured log line.
struct log_line {
    log_level level;
    std::string text;
};

/// Records every log line written while it lives; captures nest (each sees every line).
class log_capture {
  public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    const std::vector<log_line>& lines() const { return _lines; }
    /// The texts of the lines of one level, in order.
    std::vector<std::string> texts(log_level level) const;
    std::vector<std::string> errors() const { return texts(log_level::error); }
    std::vector<std::string> infos() const { return texts(log_level::info); }
    void clear() { _lines.clear(); }

  private:
    friend void write_log(log_level, std::string_view);
    std::vector<log_line> _lines;
};

}  // namespace engine
