// The server of ddhost ui: the access token on every request, the page's
// files, and the requests of the page. One kernel and one device: requests
// that read or change them take the kernel lock in turn; an edit or a
// method run (a job) holds it on its own thread while the page answers
// its dialogs.
#include <sys/random.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "ddhost/config.h"
#include "ddhost/ui.h"
#include "ddhost/ui_job.h"
#include "ddhost/ui_view.h"
#include "ddhost/why.h"
#include "refkernel/edit.h"
#include "refkernel/language.h"

namespace zeb::ddhost {

using nlohmann::json;
using namespace std::chrono_literals;

std::string newUiToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on until all 16 are there.
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure("ui: cannot read random bytes for the access token");
        }
        got += static_cast<std::size_t>(n);
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first: the byte 0xA3 becomes "a3".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool sameUiToken(const std::string& given, const std::string& token) {
    // An empty token matches nothing, not even an empty header. The early return on length gives
    // away only the length, which is the same for each token that newUiToken() makes.
    if (given.size() != token.size() || token.empty()) return false;
    // Differences are gathered over the whole length instead of stopping at the first; volatile
    // keeps the compiler from shortening the loop.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i) diff = diff | (given[i] ^ token[i]);
    return diff == 0;
}

namespace {

// Scripts and styles load only from this server, so inline ones in the page would not run; other
// sites cannot frame it.
const char* const kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// The token stands in the page's address: no-referrer keeps it out of the Referer header of
// outgoing requests, and no-store keeps answers out of the browser's cache.
void secure(httplib::Response& res) {
    res.set_header("Content-Security-Policy", kPolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cache-Control", "no-store");
}

// Sets the answer's body, sent as it is. Given a body as text, cpp-httplib
// compresses it with brotli at its slowest level whenever the browser offers
// it: on loopback that costs far more than the bytes save (about 100 ms
// for the tree, which takes 10 to build). A body with a known length is
// sent as it is.
void send(httplib::Response& res, std::string body, const char* type) {
    // The provider runs after the handler has returned, so the lambda has to own the body; the
    // shared pointer keeps the lambda copyable without copying the text.
    auto text = std::make_shared<const std::string>(std::move(body));
    // The headers are a multimap, so a content type set earlier would be sent beside the new one.
    res.headers.erase("Content-Type");
    res.set_content_provider(text->size(), type,
                             [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(text->data() + offset, length);
                             });
}

void reply(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    send(res, jsonText(body), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) { reply(res, {{"error", why}}, status); }

std::string clock() {
    std::time_t now = std::time(nullptr);
    // localtime_r fills this local struct, where localtime would use one shared by the threads.
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

}  // namespace

// What the server's threads share. The HTTP workers take requests and post tasks; the kernel
// thread does them in order; the refresher posts a reading at intervals; the listener accepts
// connections. queueMutex guards the queue and eventMutex the streams' data, and no code here
// holds both at once. jobs has a lock of its own.
struct UiServer::State {
    UiOptions options;
    // Made anew for each server, so an address from an earlier run no longer works.
    std::string token = newUiToken();
    httplib::Server http;
    int port = 0;
    std::thread kernelThread, listener, refresher;
    std::atomic<bool> stopping{false};
    std::atomic<bool> reading{false};  // a reading of the dynamic values is queued or running

    // Made and used on the kernel thread only; jobs' own requests (state,
    // answers, abort) are safe from any thread.
    std::optional<Session> session;
    std::optional<DeviceConnection> device;
    std::optional<UiJobs> jobs;
    // Written before the constructor is released and not changed afterwards, so it is read without
    // a lock.
    std::vector<std::string> warnings;

    // The kernel thread's tasks.
    std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<std::function<void()>> queue;
    bool queueClosed = false;

    // The last reading of the dynamic values, by language, for the streams.
    std::mutex eventMutex;
    std::condition_variable eventCv;
    // Goes up by one after each reading, a failed one included; a stream compares it with the
    // number it saw last.
    std::uint64_t eventSeq = 0;
    std::map<std::string, std::string> events;  // language -> event data
    std::map<std::string, int> streams;         // language -> open streams

    explicit State(const UiOptions& o) : options(o) {}

    void post(std::function<void()> task) {
        std::lock_guard l(queueMutex);
        // After the close a task is dropped without notice, so whoever waits for its result must
        // have posted it before stop() closes the queue.
        if (queueClosed) return;
        queue.push_back(std::move(task));
        queueCv.notify_all();
    }

    // The kernel thread: loads the session, then does the tasks in order.
    void kernelLoop(const Source& source, const StateOptions& state, const DeviceOptions& deviceOptions,
                    std::promise<void>& ready) {
        try {
            // The order matters: the device is built on the session, and the jobs hold references
            // to the kernel and the device.
            session.emplace(source);
            session->load(state);
            warnings = session->warnings();
            device.emplace(*session, deviceOptions);
            jobs.emplace(session->kernel(), *device, [this](std::function<void()> t) { post(std::move(t)); });
            // The promise lives on the constructor's stack and may be gone once the constructor
            // goes on, so it is not used after this.
            ready.set_value();
        } catch (...) {
            // Whatever was built is taken down on this thread, users before what they refer to,
            // before the constructor learns of the failure.
            jobs.reset();
            device.reset();
            session.reset();
            ready.set_exception(std::current_exception());
            return;
        }
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock l(queueMutex);
                queueCv.wait(l, [&] { return queueClosed || !queue.empty(); });
                // The loop ends only when the queue is closed and empty, so tasks queued before
                // the close are still done.
                if (queue.empty()) break;
                task = std::move(queue.front());
                queue.pop_front();
            }
            // Runs without the lock, so other threads can post meanwhile. Nothing here catches, so
            // a task has to handle its own exceptions; one that escaped would end the process.
            task();
        }
        // The reverse of the order of construction, and still on the thread that made the kernel's
        // objects.
        jobs.reset();
        device.reset();
        session.reset();
    }

    std::string language(const httplib::Request& req) const {
        std::string lang = req.get_param_value("lang");
        if (lang.empty()) lang = options.language;
        // Only known languages pass, which also keeps the keys of streams and events to that short
        // list.
        const auto known = ref::languages();
        if (std::find(known.begin(), known.end(), lang) == known.end())
            throw UsageError("unknown language '" + printable(lang) + "' (expected en, de, fr, it or kt)");
        return lang;
    }

    // The request's language, or false after answering 404.
    bool languageOf(const httplib::Request& req, httplib::Response& res, std::string& lang) const {
        try {
            lang = language(req);
            // A UsageError from language() is caught here too, as a kind of Failure.
            return true;
        } catch (const Failure& e) {
            refuse(res, 404, e.what());
            return false;
        }
    }

    bool allowed(const httplib::Request& req) const {
        if (sameUiToken(req.get_header_value("X-Ddhost-Token"), token)) return true;
        // A link or an event stream cannot send a header: reads take the
        // token from the address; changes never do.
        return req.method == "GET" && sameUiToken(req.get_param_value("token"), token);
    }

    // Runs f (which returns the answer's body) on the kernel thread and
    // gives its status and what it returns, or why it failed; 409 while a
    // job holds the kernel. f owns what it captures: it may outlive the
    // request.
    std::pair<int, json> kernelAnswer(std::function<json()> f) {
        const auto error = [](const std::string& why) { return json{{"error", why}}; };
        // Answers at once instead of waiting behind a job that may itself be waiting for the page.
        // A job that starts just after this check makes the task queue up behind it.
        if (jobs->running()) return {409, error("busy: a method or an edit is running")};
        // Shared, because the task may finish after the request has given up; its result then goes
        // unread.
        auto result = std::make_shared<std::promise<std::pair<int, json>>>();
        auto answer = result->get_future();
        post([result, f = std::move(f), error] {
            try {
                result->set_value({200, f()});
            } catch (const UsageError& e) {
                // The most specific type comes first: after std::exception this clause would not
                // be reached, and a wrong name would give 422 instead of 404.
                result->set_value({404, error(e.what())});
            } catch (const ComError& e) {
                result->set_value({422, error(e.description.empty() ? describe(e) : e.description)});
            } catch (const std::exception& e) {
                result->set_value({422, error(e.what())});
            }
        });
        // The time limit ends only the request. The task stays queued or running, so a change it
        // makes can still take effect after a 503.
        if (answer.wait_for(30s) != std::future_status::ready) return {503, error("the kernel did not answer in time")};
        return answer.get();
    }

    // Answers with what f returns on the kernel thread (kernelAnswer).
    void onKernel(httplib::Response& res, std::function<json()> f) {
        auto [status, body] = kernelAnswer(std::move(f));
        reply(res, body, status);
    }

    void routes();
    void refresh();
};

void UiServer::State::routes() {
    // Runs before the routes are looked up, so a request without the token gets 403 whether or not
    // the path exists. The headers are set first and so cover the refusal as well.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        secure(res);
        if (allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        send(res, "403 Forbidden: the address lacks the access token that ddhost ui printed\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });

    const auto asset = [this](const std::string& path, httplib::Response& res) {
        const UiAsset* a = uiAsset(path);
        if (!a) return refuse(res, 404, "no such file");
        // A copy, since the token is written into it below. That loop comes to an end because the
        // token consists of hex digits and cannot contain the nine-character marker.
        std::string body(reinterpret_cast<const char*>(a->data), a->size);
        // The page's own files carry the token in their addresses.
        for (std::size_t at; (at = body.find("__TOKEN__")) != std::string::npos;) body.replace(at, 9, token);
        send(res, std::move(body), a->type);
    };
    http.Get("/", [asset](const httplib::Request&, httplib::Response& res) { asset("/index.html", res); });
    http.Get("/ui.js", [asset](const httplib::Request&, httplib::Response& res) { asset("/ui.js", res); });
    http.Get("/ui.css", [asset](const httplib::Request&, httplib::Response& res) { asset("/ui.css", res); });

    // Each request's parameters are checked here and copied into the task.
    http.Get("/api/tree", [this](const httplib::Request& req, httplib::Response& res) {
        std::string lang;
        if (!languageOf(req, res, lang)) return;
        // The language is captured by value, as the task may outlive this request.
        onKernel(res, [this, lang] {
            json tree = uiTree(session->kernel(), lang);
            tree["reading"] = clock();
            return tree;
        });
    });
    http.Get("/api/variable", [this](const httplib::Request& req, httplib::Response& res) {
        std::string lang, name = req.get_param_value("name");
        if (!languageOf(req, res, lang)) return;
        onKernel(res, [this, lang, name] { return uiInput(session->kernel(), name, lang); });
    });
    http.Get("/api/why", [this](const httplib::Request& req, httplib::Response& res) {
        std::string lang, name = req.get_param_value("name");
        if (!languageOf(req, res, lang)) return;
        onKernel(res, [this, lang, name] {
            std::ostringstream text;
            writeWhyText(explainItem(session->kernel(), name, lang), text);
            return json{{"text", text.str()}};
        });
    });
    http.Get("/api/upload", [this](const httplib::Request&, httplib::Response& res) {
        // Uses kernelAnswer directly because success is sent as the bare file, not wrapped in
        // JSON; failures keep the usual error object.
        auto [status, body] = kernelAnswer([this] {
            std::string text;
            jobs->quietly([&] { text = configText(uploadConfig(*session, *device)); });
            return json{{"text", text}};
        });
        if (status != 200) return reply(res, body, status);
        send(res, body.at("text").get<std::string>(), "application/json");
        // Makes the browser save the answer under this name instead of showing it.
        res.set_header("Content-Disposition", "attachment; filename=\"device-config.json\"");
    });

    // A configuration file that the page read: {"file": NAME, "text": TEXT}.
    const auto configOf = [](const httplib::Request& req, std::string& name, std::string& text) {
        // With exceptions off, bad JSON gives a discarded value, which is not an object. On an
        // object, body["text"] adds a null for a missing key, so the type test fails without
        // throwing.
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body["text"].is_string()) return false;
        name = body.value("file", json()).is_string() ? body["file"].get<std::string>() : "the file";
        text = body["text"].get<std::string>();
        return true;
    };
    http.Post("/api/download", [this, configOf](const httplib::Request& req, httplib::Response& res) {
        std::string name, text;
        if (!configOf(req, name, text)) return refuse(res, 400, "expected {\"file\": NAME, \"text\": TEXT}");
        const bool dryRun = req.get_param_value("dry_run") == "1";
        onKernel(res, [this, name, text, dryRun] {
            std::ostringstream out, err;
            // A Failure is put into the answer and not passed on, so the status stays 200 and the
            // lines written up to that point still reach the page.
            json answer = {{"file", name}};
            try {
                const ConfigFile config = parseConfig(text, printable(name));
                DownloadOptions options;
                options.dryRun = dryRun;
                // Capturing by reference is fine here, as quietly() calls the function before it
                // returns.
                jobs->quietly([&] { downloadConfig(*session, *device, config, printable(name), options, out, err); });
            } catch (const Failure& e) {
                answer["error"] = e.what();
            }
            const auto lines = [](const std::string& t) {
                // Splits the text into lines and cuts the eight characters of "ddhost: " from the
                // front: "ddhost: warning: x" becomes "warning: x".
                json out = json::array();
                std::istringstream in(t);
                for (std::string line; std::getline(in, line);)
                    out.push_back(line.starts_with("ddhost: ") ? line.substr(8) : line);
                return out;
            };
            answer["lines"] = lines(out.str());
            answer["problems"] = lines(err.str());
            return answer;
        });
    });
    http.Post("/api/diff", [this, configOf](const httplib::Request& req, httplib::Response& res) {
        std::string name, text, lang;
        if (!configOf(req, name, text)) return refuse(res, 400, "expected {\"file\": NAME, \"text\": TEXT}");
        if (!languageOf(req, res, lang)) return;
        onKernel(res, [this, name, text, lang] {
            // The file is parsed first, so a bad one is refused before the device is read.
            const ConfigFile file = parseConfig(text, printable(name));
            ConfigFile now;
            jobs->quietly([&] { now = uploadConfig(*session, *device); });
            json diff = diffConfigs(*session, file, now, lang);
            diff["a"] = name;
            diff["b"] = "the device";
            return diff;
        });
    });
    http.Post("/api/edit", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body["name"].is_string() || !body["value"].is_string())
            return refuse(res, 400, "expected {\"name\": VARIABLE, \"value\": TEXT}");
        try {
            // Answers with the job's first state while the edit waits for the kernel thread;
            // progress and result are then fetched from /api/job.
            reply(res, jobs->startEdit(body["name"], body["value"], language(req)));
        } catch (const Failure& e) {
            // A Failure here is mostly the "busy" or "stopping" of UiJobs::start(). What goes
            // wrong during the edit itself appears in the job's error.
            refuse(res, 409, e.what());
        }
    });
    http.Post("/api/run", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body["name"].is_string()) return refuse(res, 400, "expected {\"name\": METHOD}");
        try {
            reply(res, jobs->startRun(body["name"], language(req)));
        } catch (const Failure& e) {
            refuse(res, 409, e.what());
        }
    });
    // This request, /api/answer and /api/abort go to the jobs directly. Through the kernel's queue
    // they would get 409 while a job runs, and a dialog could never be answered.
    http.Get("/api/job", [this](const httplib::Request&, httplib::Response& res) { reply(res, jobs->state()); });
    http.Post("/api/answer", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body["dialog"].is_number_unsigned() || !body["action"].is_string())
            return refuse(res, 400, "expected {\"dialog\": ID, \"action\": ok|keep|value|abort, \"value\": TEXT}");
        // A missing value or one that is not a string counts as empty text; only the action
        // "value" makes use of it.
        const json value = body.value("value", json());
        if (!jobs->answer(body["dialog"], body["action"], value.is_string() ? value.get<std::string>() : ""))
            return refuse(res, 409, "no such dialog is open");
        reply(res, {{"ok", true}});
    });
    http.Post("/api/abort", [this](const httplib::Request&, httplib::Response& res) {
        jobs->abort();
        reply(res, {{"ok", true}});
    });

    http.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
        std::string lang;
        if (!languageOf(req, res, lang)) return;
        {
            std::lock_guard l(eventMutex);
            // Counts this stream so that refresh() reads for its language; the release callback
            // below takes it off again when the connection ends.
            streams[lang] += 1;
        }
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, lang, seen = std::uint64_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                std::unique_lock l(eventMutex);
                // seen starts at 0, so a new stream gets the last reading at once if there has
                // been one. Without news the wait ends after five seconds.
                eventCv.wait_for(l, 5s, [&] { return stopping || eventSeq != seen; });
                if (stopping) return false;
                // A line that begins with a colon is a comment to an event stream. Sending it
                // keeps the connection alive and lets a write to a closed page fail, which ends
                // the stream.
                std::string data = ": waiting\n\n";
                // A language that was opened only now may have no reading yet, and then the
                // comment line goes out instead.
                if (eventSeq != seen && events.count(lang)) data = "data: " + events[lang] + "\n\n";
                seen = eventSeq;
                // The write happens without the lock, so a slow browser does not hold up the other
                // streams or the next reading.
                l.unlock();
                return sink.write(data.data(), data.size());
            },
            [this, lang](bool) {
                std::lock_guard l(eventMutex);
                streams[lang] -= 1;
            });
    });
}

// Reads the dynamic variables at a steady rate while no job holds the
// kernel, and hands each open stream the values in its language.
void UiServer::State::refresh() {
    while (!stopping) {
        {
            std::unique_lock l(eventMutex);
            // Because of the condition, news for the streams does not cut the interval short; only
            // stopping does.
            eventCv.wait_for(l, std::chrono::milliseconds(options.refreshMs), [&] { return stopping.load(); });
        }
        if (stopping) break;
        std::vector<std::string> langs;
        {
            std::lock_guard l(eventMutex);
            for (const auto& [lang, n] : streams)
                if (n > 0) langs.push_back(lang);
        }
        // A job's end refreshes the page itself.
        if (langs.empty() || jobs->running() || reading) continue;
        // Set before posting, since the task clears it at its end and may run at once.
        reading = true;
        post([this, langs] {
            std::map<std::string, std::string> fresh;
            try {
                // The device is read once, with the first language's tree; the trees built
                // afterwards show the same values in each language.
                std::string error = jobs->readDynamic(uiTree(session->kernel(), langs.front()));
                for (const std::string& lang : langs) {
                    json event = {{"reading", clock()}, {"values", uiValues(uiTree(session->kernel(), lang))}};
                    if (!error.empty()) event["error"] = error;
                    fresh[lang] = jsonText(event);
                }
            } catch (const std::exception&) {
                fresh.clear();  // the next reading tries again
            }
            std::lock_guard l(eventMutex);
            for (auto& [lang, data] : fresh) events[lang] = std::move(data);
            // Raised after a failed reading too: the streams then wake and send the previous
            // values again.
            eventSeq += 1;
            eventCv.notify_all();
            reading = false;
        });
    }
}

UiServer::UiServer(const Source& source, const StateOptions& state, const DeviceOptions& device,
                   const UiOptions& options)
    : state_(std::make_unique<State>(options)) {
    State& s = *state_;
    std::promise<void> ready;
    auto loaded = ready.get_future();
    // The options are copied, as the thread outlives the constructor's arguments. ready is taken
    // by reference, which holds because the constructor waits below until it is set.
    s.kernelThread = std::thread([&s, source, state, device, &ready] { s.kernelLoop(source, state, device, ready); });
    try {
        loaded.get();
    } catch (...) {
        // Joined before rethrowing: destroying a std::thread that is still joinable ends the
        // process, and ~UiServer does not run when the constructor throws.
        s.kernelThread.join();
        throw;
    }
    // An open event stream occupies a worker for as long as it lasts, so the pool has to be larger
    // than the number of open pages. The server takes ownership of the pool.
    s.http.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // A request body may hold up to 4 MiB, which bounds the configuration files that the page
    // sends.
    s.http.set_payload_max_length(std::size_t{4} << 20);
    s.http.set_keep_alive_timeout(5);
    s.routes();
    // With port 0 the system picks one, and the number returned is what port() and url() give. A
    // failed bind leaves the port at zero or below.
    if (options.port == 0) {
        s.port = s.http.bind_to_any_port(options.bind);
    } else if (options.port > 0 && options.port <= 65535 && s.http.bind_to_port(options.bind, options.port)) {
        s.port = options.port;
    }
    if (s.port <= 0) {
        // Called by hand because the destructor does not run after a throw here; the kernel thread
        // is already running and must be joined.
        stop();
        if (options.port < 0 || options.port > 65535) throw UsageError("--port: expected 0 to 65535");
        throw Failure("ui: cannot listen on " + printable(options.bind) + " port " + std::to_string(options.port));
    }
    // The port is bound by now, so a failure to bind was thrown from the constructor and not lost
    // in this thread.
    s.listener = std::thread([&s] { s.http.listen_after_bind(); });
    s.refresher = std::thread([&s] { s.refresh(); });
}

UiServer::~UiServer() { stop(); }

int UiServer::port() const { return state_->port; }
const std::string& UiServer::token() const { return state_->token; }

std::string UiServer::url() const {
    std::string host = state_->options.bind;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(state_->port) + "/?token=" + state_->token;
}

const std::vector<std::string>& UiServer::warnings() const { return state_->warnings; }

// The order is deliberate. Streams and dialogs are woken first, or the HTTP workers and the kernel
// thread would stay blocked; the queue closes last, since requests under way may still wait for a
// task. A second call finds nothing left to join. Not to be called from one of the server's own
// threads, which would then wait for itself.
void UiServer::stop() {
    State& s = *state_;
    {
        std::lock_guard l(s.eventMutex);
        // Set under the lock although it is atomic: otherwise a waiter could test it just before
        // the change and miss the notification.
        s.stopping = true;
        s.eventCv.notify_all();
    }
    if (s.jobs) s.jobs->stop();
    s.http.stop();
    if (s.listener.joinable()) s.listener.join();
    if (s.refresher.joinable()) s.refresher.join();
    {
        std::lock_guard l(s.queueMutex);
        s.queueClosed = true;
        s.queueCv.notify_all();
    }
    if (s.kernelThread.joinable()) s.kernelThread.join();
}

// Must run before stop(), which destroys the device; afterwards this returns without writing.
void UiServer::saveDevice() {
    State& s = *state_;
    if (!s.device) return;
    if (s.jobs) s.jobs->stop();  // a method waiting for the page ends first
    auto done = std::make_shared<std::promise<void>>();
    auto saved = done->get_future();
    // Queued behind the tasks already posted, so the saved image includes what they changed.
    s.post([&s, done] {
        try {
            s.device->save();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // Waits for the save and rethrows its failure to the caller.
    saved.get();
}

namespace {
std::atomic<bool> gSignalled{false};
// Only sets an atomic flag, since little else is allowed in a signal handler; the loop in
// uiCommand looks at it every 100 ms.
extern "C" void onUiSignal(int) { gSignalled = true; }
}  // namespace

void uiCommand(const Source& source, const StateOptions& state, const DeviceOptions& device, const UiOptions& options,
               std::ostream& out, std::ostream& err) {
    // Checked before the server is built, so a wrong language is reported without loading the
    // component.
    const auto known = ref::languages();
    if (std::find(known.begin(), known.end(), options.language) == known.end())
        throw UsageError("--lang " + printable(options.language) + ": expected one of en, de, fr, it, kt");
    if (options.bind != "127.0.0.1" && options.bind != "::1" && options.bind != "localhost")
        err << "ddhost: warning: ui: listening on " << printable(options.bind)
            << ", not on loopback: anyone who can reach it and learns the token controls the device\n";
    UiServer server(source, state, device, options);
    for (const std::string& w : server.warnings()) err << "ddhost: warning: " << w << '\n';
    // Cleared before the handlers are installed, so a signal from then on is not lost.
    gSignalled = false;
    std::signal(SIGINT, onUiSignal);
    std::signal(SIGTERM, onUiSignal);
    // The server listens by now, so the address holds the real port even when 0 was asked for.
    // Flushed because the loop below writes nothing more.
    out << "ddhost ui: open " << server.url() << '\n' << std::flush;
    err << "ddhost: ui: serving until SIGINT or SIGTERM (Ctrl-C)\n" << std::flush;
    while (!gSignalled) std::this_thread::sleep_for(100ms);
    server.saveDevice();
    server.stop();
}

}  // namespace zeb::ddhost
