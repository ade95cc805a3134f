// Method runs with random answers and abort points against the simulated
// device, from the default device with a few values changed on either side
// and a few commands answered with response codes of the input's choosing.
//
// The kernel's variables are computed, and the device's description and the
// command numbers taken, once per kernel from the default device: an input
// changes values only, as a device and a user do between two refreshes.
// Computing them anew for each input took most of its time.
#include <deque>
#include <sstream>

#include "ddhost/host.h"
#include "device/device.h"
#include "fuzz/fuzz_kernel.h"
#include "refkernel/methods.h"

using namespace zeb;

namespace {

std::vector<std::pair<std::string, Var>> defaultValues() {
    std::vector<std::pair<std::string, Var>> out;
    auto doc = nlohmann::json::parse(ddhost::defaultDeviceJson());
    for (auto& [name, v] : doc.items()) out.emplace_back(name, ddhost::toValue(v, name));
    return out;
}

// What stays from one input to the next on one kernel.
struct Prepared {
    std::uint64_t generation = 0;  // of the kernel prepared
    std::vector<std::string> methods;
    device::Description description;
    std::map<std::int16_t, std::string> commandNames;
};

void restore(ref::ReferenceKernel& kernel, const std::vector<std::pair<std::string, Var>>& defaults) {
    kernel.values().clear();
    for (const auto& [name, v] : defaults) kernel.values().set(name, v);
    kernel.messages().clear();
}

const Prepared& prepare(fuzz::Loaded& k, const std::vector<std::pair<std::string, Var>>& defaults) {
    static Prepared p;
    if (p.generation == k.generation) return p;
    restore(k.kernel, defaults);
    k.kernel.loadVariables();
    p.methods.clear();
    for (const auto& [kind, name] : k.items)
        if (kind == kKindMethod) p.methods.push_back(name);
    p.description = ref::describeDevice(k.kernel);
    p.commandNames = ref::commandNames(k.kernel);
    p.generation = k.generation;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto defaults = defaultValues();
    FuzzedDataProvider in(data, size);
    fuzz::Loaded& k = fuzz::loaded();
    ref::ReferenceKernel& kernel = k.kernel;
    const Prepared& prepared = prepare(k, defaults);
    const std::string& method =
        prepared.methods[in.ConsumeIntegralInRange<std::size_t>(0, prepared.methods.size() - 1)];

    device::Image image;
    for (const auto& [name, v] : defaults) image[name] = v;
    for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) {
        const auto& name = k.variables[in.ConsumeIntegralInRange<std::size_t>(0, k.variables.size() - 1)];
        if (in.ConsumeBool())
            kernel.values().set(name, fuzz::anyValue(in));
        else
            image[name] = fuzz::anyValue(in);
    }

    const int abortAt = in.ConsumeIntegralInRange<int>(0, 12);
    const bool inAbort = in.ConsumeBool();

    ref::Transcript transcript;
    device::Device dev(prepared.description, std::move(image));
    // Commands the device answers with a response code of the input's
    // choosing: warnings, errors, codes the command does not declare.
    for (int n = in.ConsumeIntegralInRange<int>(0, 2); n > 0 && !dev.description().commands.empty(); --n) {
        const auto& commands = dev.description().commands;
        const auto& c = commands[in.ConsumeIntegralInRange<std::size_t>(0, commands.size() - 1)];
        dev.respond(c.number, in.ConsumeIntegral<std::uint8_t>());
    }
    std::deque<std::string> answers;
    while (in.remaining_bytes() > 0 && answers.size() < 16) answers.push_back(in.ConsumeRandomLengthString(24));
    ref::DeviceLink link(kernel, dev, &transcript);
    link.useCommandNames(prepared.commandNames);
    ref::ScriptedUser user(std::move(answers), abortAt);
    link.setUser(&user);  // the post-read actions after each reply ask it too
    ref::RunOptions options;
    options.user = &user;
    options.link = &link;
    options.transcript = &transcript;
    options.inAbort = inAbort;
    try {
        (void)ref::runMethod(kernel, method, options);
    } catch (const ComError&) {
    }
    // Leave the kernel as the next input expects it: the default values, no
    // message. What an input leaves allocated then matches what the next one
    // frees, so libFuzzer's leak check does not rerun every input.
    restore(kernel, defaults);
    return 0;
}
