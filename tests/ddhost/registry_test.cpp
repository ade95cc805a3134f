// ddhost and the registry as a hostile host finds them: every command reports
// the registry's real fault, damaged libraries are refused with the reason,
// and a component without its identity class is no export.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/ddhost/ddhost_process.h"

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

class DdhostRegistry : public Ddhost {
protected:
    void SetUp() override {
        Ddhost::SetUp();
        through_registry_ = true;
    }
    fs::path registry() const { return dir_ / "registry.json"; }

    // One line on stderr holding every part, nothing on stdout, and the exit
    // code (1: the command failed, 3: the component could not be loaded).
    void expectFailure(const Result& r, const std::vector<std::string>& parts, int exit = 1) {
        EXPECT_EQ(r.exit, exit) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const auto& part : parts) EXPECT_NE(r.err.find(part), std::string::npos) << part << " in: " << r.err;
    }
};

TEST_F(DdhostRegistry, EveryCommandReportsTheRegistrysRealFault) {
    struct Case {
        const char* what;
        std::string content;  // empty: made by `make`
        std::string reason;
        unsigned mode = 0600;
        bool folder = false;
    };
    std::vector<Case> cases = {
        {"corrupt", "{ not json", "cannot be parsed"},
        {"wrong types", R"({"A": 5})", "does not hold an object of values"},
        {"a value that is no text", R"({"A": {"": 5}})", "is not a text"},
        {"a folder", "", "a folder", 0700, true},
        {"group-writable", "{}", "writable by its group", 0660},
        {"world-writable", "{}", "writable by every user", 0646},
    };
    if (::geteuid() != 0) cases.push_back({"unreadable", "{}", "Permission denied", 0200});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(registry());
        if (c.folder)
            fs::create_directory(registry());
        else
            std::ofstream(registry(), std::ios::binary) << c.content;
        ASSERT_EQ(::chmod(registry().c_str(), c.mode), 0);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"export"},
                                                     {"menu"},
                                                     {"identity"},
                                                     {"register", ZEB_COMPONENT_PATH},
                                                     {"unregister", ZEB_COMPONENT_PATH}}) {
            SCOPED_TRACE(args[0]);
            Result r = run(args);
            expectFailure(r, {registry().string(), c.reason});
            EXPECT_EQ(r.err.find("not registered"), std::string::npos) << r.err;
        }
        if (!c.folder) {
            EXPECT_EQ(slurp(registry()), c.content);
        }
    }
    // A device named as the registry: reported, and nothing made beside it.
    const bool lockBefore = fs::exists("/dev/null.lock");
    expectFailure(run({"--registry", "/dev/null", "export"}), {"/dev/null", "a device"});
    EXPECT_EQ(fs::exists("/dev/null.lock"), lockBefore);
}

TEST_F(DdhostRegistry, EmptyRegistryPathIsAnError) {
    expectFailure(run({"--registry", "", "export"}), {"--registry", "empty"});
    expectFailure(run({"--registry", "", "register", ZEB_COMPONENT_PATH}), {"--registry", "empty"});
}

TEST_F(DdhostRegistry, MissingIdentityClassFailsTheExport) {
    ASSERT_EQ(run({"register", ZEB_COMPONENT_PATH}).exit, 0);
    // The data model stays registered; the identity class's name goes.
    auto doc = nlohmann::json::parse(slurp(registry()));
    for (auto it = doc.begin(); it != doc.end();)
        it = it.key().rfind("ZEBTVS_H7E2A0401.KernelInformation", 0) == 0 ? doc.erase(it) : std::next(it);
    std::ofstream(registry(), std::ios::binary | std::ios::trunc) << doc.dump(2);
    expectFailure(run({"export"}), {"identity class", "ZEBTVS_H7E2A0401.KernelInformation", "not registered"});
}

// A truncated library made the system loader die of SIGBUS; it is refused
// with one line naming it and the reason, by every command that loads it.
TEST_F(DdhostRegistry, DamagedComponentLibraryIsRefused) {
    const std::string whole = slurp(ZEB_COMPONENT_PATH);
    ASSERT_GT(whole.size(), 100000u);
    const fs::path cut = file("libcut.so", whole.substr(0, whole.size() / 2));
    const fs::path text = file("libtext.so", "no library\n");
    for (const auto& [library, reason] : {std::pair{cut, "truncated"}, std::pair{text, "not an ELF file"}}) {
        SCOPED_TRACE(library.string());
        expectFailure(run({"export", "--component", library.string()}), {library.string(), reason}, 3);
        expectFailure(run({"identity", "--component", library.string()}), {library.string()}, 3);
        expectFailure(run({"register", library.string()}), {library.string(), reason}, 3);
    }
    EXPECT_FALSE(fs::exists(registry()));
}

// A library overwritten with zeros from its dynamic section on (its later
// half, in a stripped build) crashed the system loader (SIGSEGV, no
// message); it is refused before it is mapped.
TEST_F(DdhostRegistry, OverwrittenComponentLibraryIsRefused) {
    std::string damaged = slurp(ZEB_COMPONENT_PATH);
    Elf64_Ehdr eh{};
    std::memcpy(&eh, damaged.data(), sizeof eh);
    std::size_t dynamic = damaged.size() / 2;
    for (std::size_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        std::memcpy(&ph, damaged.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_DYNAMIC) dynamic = std::min<std::size_t>(dynamic, ph.p_offset);
    }
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(dynamic), damaged.end(), '\0');
    const fs::path library = file("libzeroed.so", damaged);
    expectFailure(run({"export", "--component", library.string()}), {library.string(), "damaged"}, 3);
    expectFailure(run({"identity", "--component", library.string()}), {library.string(), "damaged"}, 3);
    expectFailure(run({"register", library.string()}), {library.string(), "damaged"}, 3);
    EXPECT_FALSE(fs::exists(registry()));
}

// What registration recorded is what a load accepts: a library changed since
// (here a byte added, still a whole library) is refused until it is
// registered again; an entry from before digests were recorded still loads.
TEST_F(DdhostRegistry, ALibraryChangedSinceRegistrationIsRefused) {
    const fs::path library = file("libcopy.so", slurp(ZEB_COMPONENT_PATH));
    ASSERT_EQ(run({"register", library.string()}).exit, 0);
    EXPECT_NE(slurp(registry()).find("\"Sha256\""), std::string::npos);
    ASSERT_EQ(run({"list", "--kind", "method"}).exit, 0);

    std::ofstream(library, std::ios::binary | std::ios::app) << '\0';
    Result changed = run({"list", "--kind", "method"});
    EXPECT_EQ(changed.exit, 3);
    EXPECT_EQ(changed.out, "");
    EXPECT_NE(changed.err.find(library.string() + ": it changed since it was registered; register it again"),
              std::string::npos)
        << changed.err;

    ASSERT_EQ(run({"register", library.string()}).exit, 0);
    EXPECT_EQ(run({"list", "--kind", "method"}).exit, 0);

    auto doc = nlohmann::json::parse(slurp(registry()));
    for (auto& [key, values] : doc.items()) values.erase("Sha256");
    std::ofstream(registry(), std::ios::binary | std::ios::trunc) << doc.dump(2);
    EXPECT_EQ(run({"list", "--kind", "method"}).exit, 0) << "an older entry has no digest";
}

// Registration records beside the digest the file's identity (device, inode,
// size, times) as it was when it was digested; a load that finds the file so
// does not read it again (seen here by a wrong digest beside a true identity,
// which loads), any other is digested and compared. A library changed in
// place with its size and modification time put back is still refused: its
// change time moved, which its owner cannot set.
TEST_F(DdhostRegistry, ALoadBelievesTheRecordedIdentityOnly) {
    const std::string whole = slurp(ZEB_COMPONENT_PATH);
    const fs::path library = file("libcopy.so", whole);
    ASSERT_EQ(run({"register", library.string()}).exit, 0);  // right after the copy: settled first

    struct stat st {};
    ASSERT_EQ(::stat(library.c_str(), &st), 0);
    const std::string prefix = "dev=" + std::to_string(st.st_dev) + " ino=" + std::to_string(st.st_ino) +
                               " size=" + std::to_string(st.st_size) + " mtime=";
    const auto registered = nlohmann::json::parse(slurp(registry()));
    // The entries of the classes, with their values as registration wrote them.
    auto rewrite = [&](const std::function<void(nlohmann::json&)>& change) {
        auto doc = registered;
        int servers = 0;
        for (auto& [key, values] : doc.items()) {
            if (!key.ends_with("\\InprocServer32")) continue;
            EXPECT_TRUE(values.value("Sha256FileIdentity", "").starts_with(prefix)) << values.dump();
            change(values);
            ++servers;
        }
        EXPECT_EQ(servers, 2);
        std::ofstream(registry(), std::ios::binary | std::ios::trunc) << doc.dump(2);
    };
    const std::string wrong(64, '0');
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        bool loads;
    };
    const Case cases[] = {
        {"as registered", [](nlohmann::json&) {}, true},
        {"a wrong digest beside the true identity: not read", [&](nlohmann::json& v) { v["Sha256"] = wrong; }, true},
        {"no identity: digested", [](nlohmann::json& v) { v.erase("Sha256FileIdentity"); }, true},
        {"no identity and a wrong digest",
         [&](nlohmann::json& v) {
             v.erase("Sha256FileIdentity");
             v["Sha256"] = wrong;
         },
         false},
        {"a malformed identity and a wrong digest",
         [&](nlohmann::json& v) {
             v["Sha256FileIdentity"] = "dev=1 ino=x";
             v["Sha256"] = wrong;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rewrite(c.change);
        Result r = run({"list", "--kind", "method"});
        EXPECT_EQ(r.exit, c.loads ? 0 : 3) << r.err;
        if (!c.loads) {
            EXPECT_NE(r.err.find("it changed since it was registered; register it again"), std::string::npos) << r.err;
        }
    }
    rewrite([](nlohmann::json&) {});

    // One byte of the library's comment changed in place: the same file and
    // size, its modification time set back as it was.
    std::string changed = whole;
    const std::size_t at = changed.find("GCC: (");
    ASSERT_NE(at, std::string::npos);
    changed[at] = 'g';
    {
        const int fd = ::open(library.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, changed.data() + at, 1, static_cast<off_t>(at)), 1);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    struct stat now {};
    ASSERT_EQ(::stat(library.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, st.st_ino);
    ASSERT_EQ(now.st_size, st.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    Result refused = run({"list", "--kind", "method"});
    EXPECT_EQ(refused.exit, 3);
    EXPECT_NE(refused.err.find(library.string() + ": it changed since it was registered; register it again"),
              std::string::npos)
        << refused.err;
}

// A folder above the library that others can write lets them put another
// file in its place between the checks and the load: refused, as the file.
TEST_F(DdhostRegistry, ALibraryInAFolderOthersCanWriteIsRefused) {
    const fs::path open = dir_ / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    const fs::path library = open / "libcopy.so";
    std::ofstream(library, std::ios::binary) << slurp(ZEB_COMPONENT_PATH);
    expectFailure(run({"register", library.string()}), {library.string(), "writable by every user"}, 3);
    expectFailure(run({"export", "--component", library.string()}), {open.string(), "cannot be trusted"}, 3);
    ::chmod(open.c_str(), 01777);  // sticky: others cannot replace what is not theirs
    EXPECT_EQ(run({"list", "--kind", "method", "--component", library.string()}).exit, 0);
}

// Two registrations at once, each of its own library under the name hosts
// load (a link beside the file): each reports the name its own write gave,
// whichever of them writes last, and the registry ends naming one of the two
// with that library's digest. Each run is killed after a minute at most.
TEST_F(DdhostRegistry, ConcurrentRegistrationsEachReportTheirOwnWrite) {
    const std::string component = slurp(ZEB_COMPONENT_PATH);
    std::vector<fs::path> links;
    for (const char* folder : {"a", "b"}) {
        fs::create_directory(dir_ / folder);
        const fs::path library = dir_ / folder / "libZEBTVS_H7E2A0401.so.1.0.0";
        std::ofstream(library, std::ios::binary) << component;
        links.push_back(dir_ / folder / "libZEBTVS_H7E2A0401.so");
        fs::create_symlink(library.filename(), links.back());
    }
    std::string program = ZEB_DDHOST_PATH;
    const std::string env = "ZEB_REGISTRY=" + registry().string();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> pids;
        for (std::size_t i = 0; i < links.size(); ++i) {
            const fs::path out = dir_ / ("out" + std::to_string(i));
            std::string link = links[i].string(), command = "register";
            pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(60);
                int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                int null = ::open("/dev/null", O_WRONLY);
                if (fd < 0 || null < 0 || ::dup2(fd, 1) < 0 || ::dup2(null, 2) < 0) _exit(126);
                char* argv[] = {program.data(), command.data(), link.data(), nullptr};
                std::vector<char*> envp;
                for (char** e = environ; *e; ++e)
                    if (std::string_view(*e).substr(0, 13) != "ZEB_REGISTRY=") envp.push_back(*e);
                envp.push_back(const_cast<char*>(env.c_str()));
                envp.push_back(nullptr);
                ::execve(argv[0], argv, envp.data());
                _exit(127);
            }
            ASSERT_GT(pid, 0);
            pids.push_back(pid);
        }
        for (std::size_t i = 0; i < pids.size(); ++i) {
            int status = 0;
            ASSERT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "register " << i << ": " << status;
            EXPECT_EQ(slurp(dir_ / ("out" + std::to_string(i))), "registered " + links[i].string() + "\n");
        }
        const auto doc = nlohmann::json::parse(slurp(registry()));
        bool named = false;
        for (auto& [key, values] : doc.items()) {
            if (!key.ends_with("\\InprocServer32")) continue;
            const std::string server = values.value("", "");
            EXPECT_TRUE(server == links[0].string() || server == links[1].string()) << server;
            EXPECT_TRUE(values.contains("Sha256")) << key;
            named = true;
        }
        EXPECT_TRUE(named);
    }
}

}  // namespace
}  // namespace zeb::test
