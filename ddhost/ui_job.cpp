/*
 * Runs one job at a time, an edit or a method, between the page's request threads and the kernel
 * thread. start() fills job_ and posts work(); the running body calls back into abortsNow(),
 * acknowledge() and prompt(), and the latter two block in ask() until answer(), abort(), stop() or
 * the time limit ends the wait. mutex_ guards what both sides touch. job_ stays after the end, so
 * state() can still give the result. Work outside a job goes through quietly(), which swaps the
 * device link's transcript and user for its duration.
 */
#include "ddhost/ui_job.h"

#include "ddhost/ui_view.h"
#include "refkernel/edit.h"

namespace zeb::ddhost {

using nlohmann::json;

UiJobs::UiJobs(ref::ReferenceKernel& kernel, DeviceConnection& device, Post post)
    : kernel_(kernel), device_(device), post_(std::move(post)) {
    device_.link().setUser(this);
}

UiJobs::~UiJobs() { stop(); }

json UiJobs::startEdit(const std::string& variable, const std::string& value, const std::string& lang) {
    return start("edit", variable, value, lang);
}

json UiJobs::startRun(const std::string& method, const std::string& lang) { return start("run", method, "", lang); }

json UiJobs::start(const std::string& kind, const std::string& name, const std::string& value,
                   const std::string& lang) {
    std::lock_guard l(mutex_);
    if (stopping_) throw Failure("the server is stopping");
    // The job counts as running from the moment it is queued, so a second request is refused even
    // before the kernel thread has begun the first.
    if (job_.value("running", false))
        throw Failure("busy: " + job_.value("name", std::string()) + " is running; answer or abort it first");
    // An abort or answer left over from the previous job must not reach this one.
    abortRequested_ = false;
    answer_.reset();
    job_ = {{"id", nextId_++},  {"kind", kind},           {"name", name},
            {"running", true},  {"lines", json::array()}, {"dialog", nullptr},
            {"error", nullptr}, {"aborted", false},       {"changed", json::array()}};
    // The strings are copied because the caller returns before work() runs. The post function must
    // queue the task, not run it on the spot: work() locks mutex_, which is still held here.
    post_([this, kind, name, value, lang] { work(kind, name, value, lang); });
    return job_;
}

void UiJobs::work(const std::string& kind, const std::string& name, const std::string& value, const std::string& lang) {
    json error = nullptr, changed = json::array();
    bool aborted = false;
    {
        ref::RunOptions options = device_.options();
        options.user = this;
        options.language = lang;
        transcript_ = ref::Transcript();
        language_ = lang;
        options.transcript = &transcript_;
        ref::Transcript* before = device_.link().transcript();
        device_.link().setTranscript(&transcript_);
        device_.link().setLanguage(lang);
        try {
            if (kind == "edit") {
                // The tree's values are taken before and after the edit, so changes in other
                // entries that follow from it are reported too.
                const json before = uiValues(uiTree(kernel_, lang));
                const ref::EditResult edit = ref::editVariable(kernel_, name, value, options);
                changed = uiChanges(before, uiValues(uiTree(kernel_, lang)), edit.changes);
            } else {
                if (!kernel_.items().find(ref::RefKey{name, kKindMethod}))
                    throw UsageError(noItemNamed(kernel_, kKindMethod, "method", name));
                // Validity is computed on a fresh object just before the run, as the page may show
                // an older state.
                ref::Outcome v = kernel_.computeMethodValidity(name, kernel_.freshObject(kKindMethod, name));
                if (failed(v.hr) || v.valid == kFalse) throw Failure(name + " is not valid in the current state");
                ref::RunResult r = ref::runMethod(kernel_, name, options);
                if (failed(r.hr)) throw Failure(name + " failed: " + describe(r.error));
                aborted = r.aborted;
            }
        } catch (const ComError& e) {
            // Errors end up in the job, not in the caller: the kernel thread's loop does not catch
            // what a task throws.
            error = e.description.empty() ? describe(e) : e.description;
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Takes the last lines before the link gets its former transcript back. It locks mutex_
        // itself, so it has to come before the lock below.
        snapshot();
        device_.link().setTranscript(before);
    }
    std::lock_guard l(mutex_);
    job_["error"] = error;
    job_["aborted"] = aborted;
    job_["changed"] = changed;
    job_["dialog"] = nullptr;
    // Cleared under the same lock as the results are set, so state() cannot show a finished job
    // without them.
    job_["running"] = false;
}

void UiJobs::snapshot() {
    // The transcript belongs to the kernel thread and is read without the lock; only the finished
    // lines are handed over under it.
    json lines = transcript_.lines();
    std::lock_guard l(mutex_);
    job_["lines"] = std::move(lines);
}

json UiJobs::state() {
    std::lock_guard l(mutex_);
    return job_;
}

bool UiJobs::running() {
    std::lock_guard l(mutex_);
    return job_.value("running", false);
}

std::optional<UiJobs::Answer> UiJobs::ask(json dialog) {
    snapshot();
    std::unique_lock l(mutex_);
    // The exchange uses up a pending abort, so one press ends one dialog.
    if (stopping_ || abortRequested_.exchange(false)) return std::nullopt;
    // Jobs and dialogs draw on one counter, so an answer that arrives late for an earlier dialog
    // cannot match this one.
    dialog["id"] = nextId_++;
    job_["dialog"] = dialog;
    answer_.reset();
    // The wait releases mutex_, which lets answer() and abort() in from the request threads.
    const bool answered = cv_.wait_for(l, kUiDialogWait, [&] { return answer_.has_value() || stopping_; });
    job_["dialog"] = nullptr;
    if (!answered || !answer_ || answer_->action == "abort") return std::nullopt;
    return answer_;
}

bool UiJobs::answer(std::uint64_t id, const std::string& action, const std::string& value) {
    if (action != "ok" && action != "keep" && action != "value" && action != "abort") return false;
    std::lock_guard l(mutex_);
    const json& dialog = job_.value("dialog", json());
    // Once an answer is stored, a second one, say from another tab, is refused even if ask() has
    // not woken yet.
    if (!dialog.is_object() || dialog.value("id", std::uint64_t{0}) != id || answer_) return false;
    answer_ = Answer{action, value};
    cv_.notify_all();
    return true;
}

void UiJobs::abort() {
    std::lock_guard l(mutex_);
    if (!job_.value("running", false)) return;
    // An open dialog is ended directly; otherwise the flag waits for the next abortsNow() or
    // ask().
    if (job_.value("dialog", json()).is_object() && !answer_) {
        answer_ = Answer{"abort", ""};
        cv_.notify_all();
    } else {
        abortRequested_ = true;
    }
}

void UiJobs::stop() {
    {
        std::lock_guard l(mutex_);
        stopping_ = true;
        cv_.notify_all();
    }
}

void UiJobs::quietly(const std::function<void()>& f) {
    // A destructor restores the link, so this also happens when f throws.
    struct Restore {
        ref::DeviceLink& link;
        ref::Transcript* transcript;
        ref::UserInterface* user;
        ~Restore() {
            link.setTranscript(transcript);
            link.setUser(user);
        }
    } restore{device_.link(), device_.link().transcript(), device_.link().user()};
    ref::ScriptedUser keepOffered;
    device_.link().setTranscript(nullptr);
    device_.link().setUser(&keepOffered);
    f();
}

std::string UiJobs::readDynamic(const json& tree) {
    std::string error;
    quietly([&] {
        // A variable that fails does not keep the others from being read; only the first error is
        // kept.
        for (const std::string& name : uiDynamicVariables(tree)) {
            try {
                ref::transferVariable(kernel_, device_.link(), name, false);
            } catch (const ComError& e) {
                if (error.empty()) error = name + ": " + (e.description.empty() ? describe(e) : e.description);
            } catch (const std::exception& e) {
                if (error.empty()) error = name + ": " + e.what();
            }
        }
    });
    return error;
}

bool UiJobs::abortsNow() {
    snapshot();
    return abortRequested_.exchange(false);
}

bool UiJobs::acknowledge(const std::string& text) { return ask({{"kind", "acknowledge"}, {"text", text}}).has_value(); }

std::optional<std::string> UiJobs::prompt(const ref::Prompt& prompt, bool& aborted) {
    json dialog = {{"kind", "prompt"}, {"text", prompt.text}, {"offered", prompt.offered}};
    // The input that fits the variable, as an edit offers it.
    if (!prompt.variable.empty()) {
        try {
            dialog["input"] = uiInput(kernel_, prompt.variable, language_);
        } catch (const std::exception&) {
            // a text field, then
        }
    }
    // An answer that does not fit is asked again, with the reason shown.
    for (;;) {
        std::optional<Answer> a = ask(dialog);
        aborted = !a;
        // "ok" and "keep" return nothing with aborted false, which tells the caller to keep the
        // offered value; an abort or a timeout returns nothing with aborted true.
        if (!a || a->action != "value") return std::nullopt;
        const std::string why = prompt.misfit ? prompt.misfit(a->value) : std::string();
        if (why.empty()) return a->value;
        dialog["refused"] = why;
    }
}

}  // namespace zeb::ddhost
