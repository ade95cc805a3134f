// What the fuzz targets share: a reference kernel with the component linked
// in, and kernel values made from fuzzer input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/variant.h"
#include "refkernel/kernel.h"
#include "shell/data_model.h"

namespace zeb::fuzz {

// A loaded kernel: every item registered, the registered variables computed.
struct Loaded {
    ref::ReferenceKernel kernel;
    Ptr<IDDDataModel> model = shell::newDataModel();
    std::vector<std::pair<std::int32_t, std::string>> items;  // kind, name, in registration order
    std::vector<std::string> variables;
    // Tells this kernel from an earlier one made at the same address.
    const std::uint64_t generation = next();

    Loaded() {
        kernel.attach(model.get());
        kernel.registerAll();
        kernel.loadVariables();
        for (auto& [key, item] : kernel.items().items()) {
            items.emplace_back(key.kind, key.name);
            if (key.kind == kKindVariable) variables.push_back(key.name);
        }
    }

private:
    static std::uint64_t next() {
        static std::uint64_t made = 0;
        return ++made;
    }
};

// One kernel per process; made anew now and then so that the message list
// does not grow without bound over millions of inputs.
inline Loaded& loaded() {
    static std::unique_ptr<Loaded> k;
    static unsigned uses = 0;
    if (!k || ++uses % 4096 == 0) {
        k.reset();
        k = std::make_unique<Loaded>();
    }
    return *k;
}

// A value of any kind the kernel may hold, extremes favoured.
inline Var anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            return Var();
        case 1:
            return Var::null();
        case 2:
            return Var::boolean(in.ConsumeBool());
        case 3:
            return Var::ui1(in.ConsumeIntegral<std::uint8_t>());
        case 4: {
            static constexpr std::int16_t kEdges[] = {INT16_MIN, -1, 0, 1, INT16_MAX};
            return in.ConsumeBool() ? Var::i2(in.PickValueInArray(kEdges))
                                    : Var::i2(in.ConsumeIntegral<std::int16_t>());
        }
        case 5: {
            static constexpr std::int32_t kEdges[] = {INT32_MIN, -1, 0, 1, INT32_MAX, 65535, 65536};
            return in.ConsumeBool() ? Var::i4(in.PickValueInArray(kEdges))
                                    : Var::i4(in.ConsumeIntegral<std::int32_t>());
        }
        case 6: {
            static constexpr float kEdges[] = {std::numeric_limits<float>::quiet_NaN(),
                                               std::numeric_limits<float>::infinity(),
                                               -std::numeric_limits<float>::infinity(),
                                               std::numeric_limits<float>::max(),
                                               -std::numeric_limits<float>::max(),
                                               std::numeric_limits<float>::denorm_min(),
                                               -0.0f};
            return in.ConsumeBool() ? Var::r4(in.PickValueInArray(kEdges)) : Var::r4(in.ConsumeFloatingPoint<float>());
        }
        case 7: {
            static constexpr double kEdges[] = {std::numeric_limits<double>::quiet_NaN(),
                                                std::numeric_limits<double>::infinity(),
                                                -std::numeric_limits<double>::infinity(),
                                                std::numeric_limits<double>::max(),
                                                -std::numeric_limits<double>::max(),
                                                1e300,
                                                -1e300,
                                                2147483648.0,
                                                -2147483649.0,
                                                std::numeric_limits<double>::denorm_min()};
            return in.ConsumeBool() ? Var::r8(in.PickValueInArray(kEdges)) : Var::r8(in.ConsumeFloatingPoint<double>());
        }
        default:
            // Any bytes: invalid UTF-8, zero bytes, language markers.
            return Var::text(in.ConsumeRandomLengthString(64));
    }
}

}  // namespace zeb::fuzz
