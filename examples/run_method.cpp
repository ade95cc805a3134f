// A method run: the component's method TrimmCurrOutp1 (trim the current
// output's 4 mA point) against the simulated device, with a user whose
// answers are written in advance. Dialog texts and response texts in a
// language; command operations and response code types by name.
//
//   ddhost register            # once, into the registry in use
//   ./run_method [LANG]        # en, de, fr, it or kt (Japanese in Latin letters)
#include <cstdio>
#include <deque>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "device/device.h"
#include "kernel/codes.h"
#include "load.h"
#include "refkernel/device_link.h"
#include "refkernel/methods.h"
#include "refkernel/object_json.h"

using namespace zeb;

namespace {

// The person behind the dialogs: acknowledges every text and answers each
// prompt with the next answer given in advance. Texts come in the run's
// language. (refkernel/user.h has a fuller one that can also abort.)
class ScriptedUser final : public ref::UserInterface {
public:
    explicit ScriptedUser(std::deque<std::string> answers) : answers_(std::move(answers)) {}
    bool abortsNow() override { return false; }
    bool acknowledge(const std::string& text) override {
        std::printf("  dialog  %s\n", text.c_str());
        return true;
    }
    std::optional<std::string> prompt(const ref::Prompt& prompt, bool& aborted) override {
        aborted = answers_.empty();
        if (aborted) return std::nullopt;
        std::string answer = answers_.front();
        answers_.pop_front();
        std::printf("  prompt  %s  %s -> %s\n", prompt.text.c_str(), prompt.field().c_str(), answer.c_str());
        return answer;
    }

private:
    std::deque<std::string> answers_;
};

// Codes by their names, from the installed code table.
#define ZEB_NAME_OF(enumerator, code, name, meaning) \
    case code:                                       \
        return name;
const char* operationName(std::int32_t code) {
    switch (code) { ZEB_OPERATIONS(ZEB_NAME_OF) }
    return "(unknown operation)";
}
const char* responseTypeName(std::int32_t code) {
    switch (code) { ZEB_RESPONSE_TYPES(ZEB_NAME_OF) }
    return "(undeclared)";
}
#undef ZEB_NAME_OF

}  // namespace

int main(int argc, char** argv) {
    const std::string lang = argc > 1 ? argv[1] : "en";
    try {
        ref::ReferenceKernel kernel;
        kernel.attach(example::create<IDDDataModel>("ZEBTVS_H7E2A0401.DDDataModel", IID_IDDDataModel).get());
        kernel.registerAll();
        // What the kernel holds before the run: trim current output 1.
        kernel.values().set("CURROUTPADJSEL", Var::i2(1));

        // The simulated device answers the commands as the component
        // describes them, from a value image (here: the kernel's values).
        device::Image image;
        for (const auto& [name, value] : kernel.values().all()) image[name] = value;
        device::Device device(ref::describeDevice(kernel), image);
        ref::DeviceLink link(kernel, device, nullptr);
        link.setLanguage(lang);

        ScriptedUser user({"4.02"});  // the reference meter reads 4.02 mA
        ref::RunOptions options;
        options.user = &user;
        options.link = &link;
        options.language = lang;
        std::printf("method TrimmCurrOutp1 (%s)\n", lang.c_str());
        ref::RunResult result = ref::runMethod(kernel, "TrimmCurrOutp1", options);
        if (failed(result.hr)) throw result.error;
        std::printf("%s\n", result.aborted ? "aborted" : "completed");

        for (const ref::Exchange& e : link.exchanges()) {
            const device::CommandLayout layout = link.layout(e.number);
            const device::ResponseCode* rc = layout.code(e.code);
            std::printf("  command %d %s (%s): response %d, %s: %s\n", e.number, e.command.c_str(),
                        operationName(layout.operation), e.code, responseTypeName(rc ? rc->type : -1),
                        e.response.c_str());
        }
        std::printf("device's CURROUTPADJVAL: %s\n",
                    ref::callValue(device.image().at("CURROUTPADJVAL")).dump().c_str());
    } catch (const ComError& e) {
        std::fprintf(stderr, "run_method: %s (0x%08X)\n", e.description.c_str(), static_cast<unsigned>(e.code));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "run_method: %s\n", e.what());
        return 1;
    }
    return 0;
}
