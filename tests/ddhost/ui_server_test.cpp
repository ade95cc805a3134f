// The server of ddhost ui without a browser, on loopback: the access token
// on every request, the security headers, the entries an edit changed, and
// an edit or a configuration refused before anything reaches the device.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include <httplib.h>

#include "ddhost/ui.h"

using nlohmann::json;
using namespace zeb::ddhost;

namespace {

// GoogleTest builds a new fixture for each test, so each one talks to a server object, a port and
// a token of its own, and an edit made in one test is not carried to the next through these
// members.
class UiServerTest : public ::testing::Test {
protected:
    // The client's address comes from host(), which asks the server for its port, so the server
    // has to be constructed first. options() is static and can therefore be called before the
    // members exist.
    UiServerTest() : server(Source{ZEB_COMPONENT_PATH}, StateOptions{}, DeviceOptions{}, options()), client(host()) {
        // These timeouts turn a server that hangs into a failed request, so a test ends instead of
        // blocking.
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        client.set_write_timeout(5);
    }
    static UiOptions options() {
        UiOptions o;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The tests
        // learn the real number from server.port().
        o.port = 0;
        return o;
    }
    std::string host() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    httplib::Headers withToken() const { return {{"X-Ddhost-Token", server.token()}}; }
    // A request that got no response counts as -1, which equals no HTTP status, so a comparison
    // fails cleanly instead of dereferencing an empty result.
    int status(const httplib::Result& r) const { return r ? r->status : -1; }

    // The job's state once it has ended (bounded).
    json endedJob() {
        // At most 200 polls with 50 ms between them, about ten seconds of waiting. A failed
        // request ends the wait early, and an answer without "running" counts as still running.
        for (int i = 0; i < 200; ++i) {
            auto r = client.Get("/api/job", withToken());
            if (!r) break;
            json job = json::parse(r->body);
            if (!job.value("running", true)) return job;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // This failure is not fatal: the caller goes on with an empty object, where job["error"]
        // reads as null. The recorded failure is what keeps such a test from passing.
        ADD_FAILURE() << "the job did not end";
        return json::object();
    }

    // Must stay declared before client: members are initialized in this order, and the client's
    // address needs the port of a running server.
    UiServer server;
    httplib::Client client;
};

TEST_F(UiServerTest, EveryRequestNeedsTheTokenAndChangesNeedItInAHeader) {
    const std::string t = server.token();
    EXPECT_EQ(t.size(), 32u);
    EXPECT_NE(t, newUiToken());
    // Tried without a header: no token, an empty one, a wrong one of the right length, and the
    // real one without its first character, so neither length nor a partial match is enough.
    for (const std::string& path :
         std::vector<std::string>{"/", "/ui.js", "/api/tree", "/api/events", "/api/job",
                                  "/?token=", "/?token=" + std::string(32, '0'), "/?token=" + t.substr(1)})
        EXPECT_EQ(status(client.Get(path.c_str())), 403) << path;
    EXPECT_EQ(status(client.Get("/api/tree", {{"X-Ddhost-Token", std::string(32, 'f')}})), 403);

    const std::string edit = R"({"name": "HMILCDCONTRAST", "value": "60"})";
    // The right token in the address opens a page but does not allow a change. The same edit is
    // accepted further down, where only the place of the token differs.
    EXPECT_EQ(status(client.Post(("/api/edit?token=" + t).c_str(), edit, "application/json")), 403);
    EXPECT_EQ(status(client.Post("/api/abort", "{}", "application/json")), 403);

    auto page = client.Get(("/?token=" + t).c_str());
    ASSERT_EQ(status(page), 200);
    // A browser cannot add the header when it follows a script tag, so the page has to hand the
    // token on in the script's address.
    EXPECT_NE(page->body.find("ui.js?token=" + t), std::string::npos);
    // Compared as a whole string, so loosening or dropping a single directive fails here.
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
              "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    auto refused = client.Get("/api/tree");
    ASSERT_TRUE(refused);
    // The headers belong on refusals too, not only on pages served with a token.
    EXPECT_FALSE(refused->get_header_value("Content-Security-Policy").empty());
    // Sent as they are, whatever the browser offers: compressing costs more than it saves on loopback.
    for (const char* path : {"/api/tree", "/ui.js"}) {
        auto plain = client.Get(path, {{"X-Ddhost-Token", t}, {"Accept-Encoding", "gzip, deflate, br"}});
        ASSERT_EQ(status(plain), 200) << path;
        EXPECT_FALSE(plain->has_header("Content-Encoding")) << path;
    }

    // Status 200 means only that the edit was taken on; how it went is read from the job once it
    // has ended.
    EXPECT_EQ(status(client.Post("/api/edit", withToken(), edit, "application/json")), 200);
    json job = endedJob();
    EXPECT_TRUE(job["error"].is_null()) << job.dump();
}

TEST_F(UiServerTest, AnEditOutOfRangeIsRefusedWithItsReasonAndNothingWritten) {
    auto before = client.Get("/api/variable?name=HMILCDCONTRAST", withToken());
    ASSERT_EQ(status(before), 200);
    // The limit that makes the 500 below out of range.
    EXPECT_EQ(json::parse(before->body)["max"], 100.0);

    const std::string edit = R"({"name": "HMILCDCONTRAST", "value": "500"})";
    // Even an edit that will be refused is answered with 200; the refusal shows in the job's
    // error. The expected text is English although the request asks for lang=de.
    ASSERT_EQ(status(client.Post("/api/edit?lang=de", withToken(), edit, "application/json")), 200);
    json job = endedJob();
    EXPECT_EQ(job["error"], "HMILCDCONTRAST: 500.0 is above 100");
    EXPECT_EQ(job["lines"], json::array());  // no step of the road ran: nothing reached the device
    auto after = client.Get("/api/variable?name=HMILCDCONTRAST", withToken());
    ASSERT_EQ(status(after), 200);
    EXPECT_EQ(json::parse(after->body)["value"], json::parse(before->body)["value"]);

    // Malformed requests are refused whole.
    EXPECT_EQ(status(client.Post("/api/edit", withToken(), "{", "application/json")), 400);
    // An unknown variable and an unknown language are both 404, while a body that is not JSON is
    // 400.
    EXPECT_EQ(status(client.Get("/api/variable?name=NOSUCHVARIABLE", withToken())), 404);
    EXPECT_EQ(status(client.Get("/api/tree?lang=xx", withToken())), 404);
}

// The entries an edit changed, by what changed: a unit, a validity, and a
// row set that changes nothing else the tree shows.
TEST_F(UiServerTest, AnEditNamesTheEntriesItChangedWithTheirRowSets) {
    const std::string edit = R"({"name": "CURROUTPASSIGN", "value": "5"})";
    ASSERT_EQ(status(client.Post("/api/edit", withToken(), edit, "application/json")), 200);
    json job = endedJob();
    ASSERT_TRUE(job["error"].is_null()) << job.dump();
    // Keyed by name, so the order of the job's list does not matter. A name the job left out reads
    // as null and fails the comparisons below.
    std::map<std::string, json> changed;
    for (const json& c : job["changed"]) changed[c["name"]] = c["what"];
    EXPECT_EQ(changed["CURROUTPASSIGN"], json::array({"shown"}));
    EXPECT_EQ(changed["CURROUTPASSIGNEDVAL20MA"], json::array({"unit"}));
    EXPECT_EQ(changed["HMIASSIGNLINE2"], json::array({"shown", "rows"}));
    EXPECT_EQ(changed["STATERELOUTPASSIGN"], json::array({"rows"}));
    // Uses count because operator[] would insert the name it looks for.
    EXPECT_EQ(changed.count("HMILCDCONTRAST"), 0u);
}

TEST_F(UiServerTest, AConfigurationWithAProblemIsRefusedWholeAndTheDeviceKept) {
    auto upload = client.Get("/api/upload", withToken());
    ASSERT_EQ(status(upload), 200);
    // An attachment is saved by the browser as a file instead of being shown.
    EXPECT_NE(upload->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
    json config = json::parse(upload->body);
    // Taken by reference, so the assignments change config itself. One value is acceptable and one
    // is not, which shows that the good one is not written on its own.
    for (json& v : config["variables"]) {
        if (v["name"] == "HMIDAMPING") v["value"] = 7.0;  // fine alone
        if (v["name"] == "HMILCDCONTRAST") v["value"] = 500;
    }
    // The configuration travels as a string inside the JSON body, and the file name given here
    // comes back at the head of the error.
    const json body = {{"file", "changed.json"}, {"text", config.dump()}};
    auto download = client.Post("/api/download", withToken(), body.dump(), "application/json");
    // The refusal is in the body of a 200 answer and is there at once, with no job to wait for.
    ASSERT_EQ(status(download), 200);
    const json answer = json::parse(download->body);
    EXPECT_EQ(answer["error"], "changed.json: refused, 1 problem; nothing was written");
    EXPECT_EQ(answer["problems"], json::array({"HMILCDCONTRAST = 500.0: above the maximum 100.0"}));
    auto again = client.Get("/api/upload", withToken());
    ASSERT_EQ(status(again), 200);
    // Compared byte for byte with the first upload, so a change to some other variable would show
    // as well.
    EXPECT_EQ(again->body, upload->body);
    // Nor does the kernel keep the refused file's values.
    auto damping = client.Get("/api/variable?name=HMIDAMPING", withToken());
    ASSERT_EQ(status(damping), 200);
    EXPECT_EQ(json::parse(damping->body)["value"], 5.0);

    auto diff = client.Post("/api/diff?lang=en", withToken(), body.dump(), "application/json");
    ASSERT_EQ(status(diff), 200);
    // The diff counts both altered variables, the one above its maximum included.
    EXPECT_EQ(json::parse(diff->body)["variables"].size(), 2u);
}

}  // namespace
