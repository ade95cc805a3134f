// A kernel with the component loaded in-process, for tests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "refkernel/kernel.h"
#include "refkernel/object_json.h"
#include "shell/data_model.h"

namespace zeb::test {

using nlohmann::json;

struct Loaded {
    ref::ReferenceKernel kernel;
    Ptr<IDDDataModel> model = shell::newDataModel();

    // Registers every item; values are applied before the registered
    // variables are computed.
    // Every call the component makes is recorded (through the kernel's layer).
    explicit Loaded(std::initializer_list<std::pair<const char*, Var>> values = {}) {
        kernel.recorder().enable(true);
        kernel.attach(model.get());
        kernel.registerAll();
        for (auto& [name, v] : values) kernel.values().set(name, v);
        kernel.loadVariables();
        kernel.recorder().clear();
    }

    // The kernel, the model and an item object as the component receives
    // them in a request (through the kernel's layer), for running an engine
    // directly.
    struct Handed {
        Ptr<IDDKernel> kernel;
        Ptr<IDDModelHost> host;
        Ptr<IUnknown> obj;
    };
    Handed handed(IUnknown* obj) {
        ref::Layer& layer = kernel.useLayer();
        return {layer.wrap(kernel.kernel()), layer.wrap(kernel.host()), layer.wrap<IUnknown>(obj)};
    }

    void set(const char* name, Var v) { kernel.values().set(name, std::move(v)); }

    // One request on a fresh object; its attributes as exported, with the
    // messages it added under "messages".
    json attrs(std::int32_t kind, const std::string& name) {
        ref::Outcome o = kernel.computeAttrs(kind, name);
        EXPECT_EQ(o.hr, S_OK) << name << ": " << o.error.description;
        json j = ref::jsonOf(o.object.get());
        j["messages"] = o.messages;
        audit(name);
        return j;
    }

    // After a request the component holds none of the kernel's objects.
    void audit(const std::string& request) {
        ref::Layer* layer = kernel.layer();
        if (!layer) return;
        EXPECT_EQ(layer->held(), 0u) << request;
        EXPECT_EQ(layer->leaks(), std::vector<std::string>{}) << request;
        layer->clearLeaks();
    }

    // Record lines since the last clear, optionally only those containing `part`.
    std::vector<std::string> lines(const std::string& part = "") {
        std::vector<std::string> out;
        for (auto& l : kernel.recorder().lines())
            if (part.empty() || l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
};

}  // namespace zeb::test
