// The edits and method runs of ddhost ui: one at a time, each on the
// server's kernel thread, its dialogs answered by the page from the
// server's other threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ddhost/methods.h"
#include "refkernel/user.h"

namespace zeb::ddhost {

// How long a dialog waits for the page before it counts as aborted.
inline constexpr std::chrono::minutes kUiDialogWait{15};

class UiJobs final : public ref::UserInterface {
public:
    // `post` hands a task to the kernel thread.
    using Post = std::function<void(std::function<void()>)>;
    UiJobs(ref::ReferenceKernel& kernel, DeviceConnection& device, Post post);
    ~UiJobs() override;

    // Starts an edit or a method run; Failure while another one runs or the
    // server stops. Returns the job's state.
    nlohmann::json startEdit(const std::string& variable, const std::string& value, const std::string& lang);
    nlohmann::json startRun(const std::string& method, const std::string& lang);
    // The current (or last) job: kind, name, running, its transcript so far,
    // the open dialog, and at its end: error, aborted, the entries changed.
    nlohmann::json state();
    bool running();
    // Answers the open dialog `id`: ok, keep, value (with the text), abort.
    // False when that dialog is not open.
    bool answer(std::uint64_t id, const std::string& action, const std::string& value);
    // The abort button: an open dialog is aborted, else the next abort query
    // of the running body reports an abort.
    void abort();
    // Every open dialog ends as aborted; no new job starts.
    void stop();

    // Runs f (on the kernel thread) with the device's exchanges written to
    // no transcript and the dialogs of the actions that run after each reply
    // keeping the offered values: for reads and writes outside a job, which
    // no page follows.
    void quietly(const std::function<void()>& f);
    // Reads the dynamic variables of a tree from the device, quietly. The
    // first refusal, or empty.
    std::string readDynamic(const nlohmann::json& tree);

    // ref::UserInterface, on the job's thread.
    bool abortsNow() override;
    bool acknowledge(const std::string& text) override;
    std::optional<std::string> prompt(const ref::Prompt& prompt, bool& aborted) override;

private:
    struct Answer {
        std::string action, value;
    };
    nlohmann::json start(const std::string& kind, const std::string& name, const std::string& value,
                         const std::string& lang);
    void work(const std::string& kind, const std::string& name, const std::string& value, const std::string& lang);
    // The transcript's lines of this job so far (on the job's thread).
    void snapshot();
    std::optional<Answer> ask(nlohmann::json dialog);

    ref::ReferenceKernel& kernel_;
    DeviceConnection& device_;
    Post post_;
    std::atomic<bool> abortRequested_{false};

    std::mutex mutex_;  // guards what follows
    std::condition_variable cv_;
    bool stopping_ = false;
    std::uint64_t nextId_ = 1;
    nlohmann::json job_ = nlohmann::json::object();
    ref::Transcript transcript_;  // the current job's, on the kernel thread
    std::string language_;        // the current job's
    std::optional<Answer> answer_;
};

}  // namespace zeb::ddhost
