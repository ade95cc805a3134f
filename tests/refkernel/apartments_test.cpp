// Several kernels in one process: each registers the classes of its object
// model in the apartment of its thread, and the component's objects for one
// kernel never come from another's factories. Also built on its own as
// zeb_apartment_tests for the thread-sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ddhost/host.h"
#include "ddhost/methods.h"
#include "kernel/impl.h"
#include "refkernel/kernel.h"
#include "runtime/rt.h"
#include "shell/data_model.h"

using namespace zeb;
using nlohmann::json;

namespace {

// A factory that counts what it made; objects are plain item references of
// a throwaway kernel, enough to tell factories apart.
class CountingFactory final : public Object<CountingFactory, IClassFactory> {
public:
    HRESULT ZEB_CALL CreateInstance(IUnknown*, const Guid& iid, void** out) noexcept override {
        ++made;
        return inner_->QueryInterface(iid, out);
    }
    HRESULT ZEB_CALL LockServer(std::int32_t) noexcept override { return S_OK; }
    int made = 0;

private:
    Ptr<ref::ItemRef> inner_ = ref::make<ref::ItemRef>(nullptr);
};

constexpr Guid kClass = makeGuid(0x5A, 0x77);

HRESULT create(const Guid& clsid) {
    Ptr<IUnknown> obj;
    return RtCreateInstance(clsid, IID_IUnknown, reinterpret_cast<void**>(obj.put()));
}

TEST(Apartments, LaterRegistrationStacksAndRevokingOneKeepsTheOther) {
    auto first = makeObject<CountingFactory>();
    auto second = makeObject<CountingFactory>();
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(RtRegisterClassObject(kClass, first.get(), &a), S_OK);
    ASSERT_EQ(RtRegisterClassObject(kClass, second.get(), &b), S_OK);
    ASSERT_NE(a, b);
    EXPECT_EQ(create(kClass), S_OK);
    EXPECT_EQ(second->made, 1);
    // Revoking the earlier one leaves the later in place, and the reverse.
    ASSERT_EQ(RtRevokeClassObject(a), S_OK);
    EXPECT_EQ(RtRevokeClassObject(a), S_FALSE);
    EXPECT_EQ(create(kClass), S_OK);
    EXPECT_EQ(second->made, 2);
    ASSERT_EQ(RtRegisterClassObject(kClass, first.get(), &a), S_OK);
    ASSERT_EQ(RtRevokeClassObject(a), S_OK);
    EXPECT_EQ(create(kClass), S_OK);
    EXPECT_EQ(second->made, 3);
    EXPECT_EQ(first->made, 0);
    ASSERT_EQ(RtRevokeClassObject(b), S_OK);
    RtClearErrorInfo();
    EXPECT_EQ(create(kClass), REGDB_E_CLASSNOTREG);
    RtClearErrorInfo();
}

TEST(Apartments, ThreadSeesOnlyItsOwnRegistrations) {
    auto mine = makeObject<CountingFactory>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(RtRegisterClassObject(kClass, mine.get(), &cookie), S_OK);
    HRESULT elsewhere = S_OK;
    std::thread([&] {
        elsewhere = create(kClass);
        RtClearErrorInfo();
    }).join();
    EXPECT_EQ(elsewhere, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(create(kClass), S_OK);
    EXPECT_EQ(RtRevokeClassObject(cookie), S_OK);
}

struct Loaded {
    ref::ReferenceKernel kernel;
    Ptr<IDDDataModel> model = shell::newDataModel();
    Loaded() {
        kernel.attach(model.get());
        kernel.registerAll();
        kernel.loadVariables();
    }
};

// A host may keep its kernel in a static object: the kernel then revokes its
// registrations from a static destructor, after the runtime's own static
// objects (made later, on first use) are destroyed. Made before main, so that
// it is destroyed after everything made while the tests run.
std::unique_ptr<Loaded> gLoadedUntilExit;

TEST(ApartmentsDeathTest, KernelKeptUntilExitRevokesItsClassesAfterTheRuntimesStatics) {
    EXPECT_EXIT(
        {
            gLoadedUntilExit = std::make_unique<Loaded>();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A kernel that outlives a later one on the same thread keeps working, and
// its requests make objects of its own (recorded by its own recorder).
TEST(Apartments, KernelsOnOneThreadKeepTheirOwnObjects) {
    Loaded first;
    const json before = ref::jsonOf(first.kernel.computeAttrs(kKindVariable, "CURROUTPASSIGN").object.get());
    {
        Loaded second;
        first.kernel.recorder().enable(true);
        second.kernel.recorder().enable(true);
        ref::Outcome o = first.kernel.computeAttrs(kKindVariable, "CURROUTPASSIGN");
        ASSERT_EQ(o.hr, S_OK) << o.error.description;
        EXPECT_EQ(ref::jsonOf(o.object.get()), before);
        EXPECT_FALSE(first.kernel.recorder().lines().empty());
        EXPECT_TRUE(second.kernel.recorder().lines().empty());
        first.kernel.recorder().enable(false);
    }
    // The later kernel is gone; the earlier one's classes are still its own.
    ref::Outcome o = first.kernel.computeAttrs(kKindVariable, "CURROUTPASSIGN");
    ASSERT_EQ(o.hr, S_OK) << o.error.description;
    EXPECT_EQ(ref::jsonOf(o.object.get()), before);
}

// ---- two kernels at the same time, each on its own thread ----------------------

std::string exportText() {
    ddhost::Session session(ddhost::Source{ZEB_COMPONENT_PATH});
    session.load(ddhost::StateOptions{});
    return ddhost::exportAll(session).dump();
}

std::string runText(const std::string& method, const std::vector<std::string>& answers, int abortAt) {
    ddhost::Session session(ddhost::Source{ZEB_COMPONENT_PATH});
    session.load(ddhost::StateOptions{});
    ddhost::DialogOptions dialogs;
    dialogs.answers = answers;
    dialogs.abort_at = abortAt;
    std::ostringstream out;
    ddhost::runMethodCommand(session, method, ddhost::DeviceOptions{}, dialogs, out);
    return out.str();
}

// Runs each job on a thread of its own, all at once; what each produced.
std::vector<std::string> concurrently(const std::vector<std::function<std::string()>>& jobs) {
    std::vector<std::string> results(jobs.size());
    std::vector<std::string> errors(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                results[i] = jobs[i]();
            } catch (const std::exception& e) {
                errors[i] = e.what();
            } catch (const ComError& e) {
                errors[i] = e.description;
            }
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(errors[i], "") << "job " << i;
    return results;
}

TEST(Apartments, ConcurrentKernelsGetWhatEachGetsAlone) {
    auto trim = [] { return runText("TrimmCurrOutp1", {"1", "4.01", "1", "19.98"}, 0); };
    auto opMode = [] { return runText("SetOpMode", {}, 3); };
    const std::string exportAlone = exportText();
    const std::string trimAlone = trim();
    const std::string opModeAlone = opMode();
    ASSERT_NE(exportAlone.find("\"CURROUTPASSIGN\""), std::string::npos);
    ASSERT_NE(trimAlone.find("end TrimmCurrOutp1"), std::string::npos);

    auto results = concurrently({exportText, exportText, trim, opMode});
    ASSERT_EQ(results.size(), 4u);
    // Compared as booleans: a difference in a large text says little on its own.
    EXPECT_TRUE(results[0] == exportAlone);
    EXPECT_TRUE(results[1] == exportAlone);
    EXPECT_EQ(results[2], trimAlone);
    EXPECT_EQ(results[3], opModeAlone);
}

}  // namespace
