// ddhost run as a program: a folder of its own for each test, stdout and
// stderr caught apart.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zeb::test {

struct Result {
    int exit = -1;
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Ddhost : public ::testing::Test {
protected:
    using json = nlohmann::json;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ddhost-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path file(const std::string& name, const std::string& content) {
        std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    // Runs ddhost with the arguments. The component is the one of this build
    // unless the arguments name one or `through_registry_` is set, and the
    // registry is a file of this test's own. Standard input reads `input`.
    Result run(const std::vector<std::string>& args, const std::string& input = "") {
        const std::filesystem::path out = dir_ / "stdout", err = dir_ / "stderr", stdinFile = dir_ / "stdin";
        std::ofstream(stdinFile, std::ios::binary) << input;
        std::string program = ZEB_DDHOST_PATH;
        std::vector<std::string> copy = args;
        if (!through_registry_ && std::find(copy.begin(), copy.end(), "--component") == copy.end()) {
            copy.push_back("--component");
            copy.push_back(ZEB_COMPONENT_PATH);
        }
        std::vector<char*> argv = {program.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string registry = "ZEB_REGISTRY=" + (dir_ / "registry.json").string();
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 13) != "ZEB_REGISTRY=") envp.push_back(*e);
        envp.push_back(registry.data());
        envp.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int in = open(stdinFile.c_str(), O_RDONLY);
            if (o < 0 || e < 0 || in < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(in, 0) < 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        Result r;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // A successful run whose output is JSON.
    json exported(const std::vector<std::string>& args) {
        Result r = run(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        // Nothing but warnings (values that do not fit their variable's type).
        std::string errors;
        for (std::size_t at = 0; at < r.err.size();) {
            std::size_t end = std::min(r.err.find('\n', at), r.err.size());
            std::string_view line(r.err.data() + at, end - at);
            if (!line.starts_with("ddhost: warning: ")) errors += std::string(line) + "\n";
            at = end + 1;
        }
        EXPECT_EQ(errors, "");
        try {
            return json::parse(r.out);
        } catch (const json::parse_error& e) {
            ADD_FAILURE() << "no JSON on stdout: " << e.what();
            return json::object();
        }
    }

    std::filesystem::path dir_;
    bool through_registry_ = false;  // no --component: the registry decides
};

}  // namespace zeb::test
