#pragma once

#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

/// Answers one question for the whole process: has it ever reached the internet? It asks once,
/// with one plain GET of the probe address (the app services' `probe_url` setting), and keeps
/// the answer; there is no retry. Main thread only: the request runs on a worker thread inside
/// the platform and the routine that waits for it is the only writer of the answer.
class connection_manager {
  public:
    /// The process's instance, created on first use.
    static connection_manager& Instance();

    /// A probe of its own, with no answer yet (the game uses `Instance`; a test may make more).
    connection_manager() = default;
    connection_manager(const connection_manager&) = delete;
    connection_manager& operator=(const connection_manager&) = delete;

    /// True once a probe request has completed without an error; false before that and after a
    /// failed probe.
    bool HasConnection() const { return _has_connection; }
    /// True once a probe was started (by `init`).
    bool HasStarted() const { return _has_started; }
    /// True once the probe's request has ended, well or badly: the answer is final from then on.
    bool HasAnswer() const { return _has_answer; }

    /// Starts `tryGetConnection` on `target`, so the probe lives as long as that component
    /// (the start scene's surviving starter). This object must outlive the routine.
    void init(engine::component& target);

    /// The probe: once the first frame has been drawn and shown, one GET of the probe address,
    /// a wait for its completion on later frames, then the answer. A failure of any kind is
    /// only a false answer: nothing is logged.
    engine::routine tryGetConnection();

  private:
    bool _has_connection = false;
    bool _has_started = false;
    bool _has_answer = false;
};
