// The kernel's side of talking to a device: command layouts computed through
// the component at the moment of sending, request values taken from the
// kernel's variables, reply values stored back into them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/port.h"
#include "refkernel/kernel.h"
#include "refkernel/transcript.h"

namespace zeb::ref {

class UserInterface;

// A command's layout as the component describes it now.
device::CommandLayout commandLayout(ReferenceKernel& kernel, const std::string& command);

// What the device needs to follow the component: every command's layout,
// the parameter tables of the array-member commands and the limits of the
// parameters, all taken from the component's answers.
device::Description describeDevice(ReferenceKernel& kernel);

// The item array that a variable's type indexes, as the component computes
// the variable now; empty when the type names none.
std::string indexedArrayOf(ReferenceKernel& kernel, const std::string& variable);

// The elements of an item array as the component computes it now (or as an
// open refresh cycle keeps it), in its order: the index (when written) and the variable's name (empty when no
// reference was written).
struct ElementRef {
    std::optional<std::int16_t> index;
    std::string name;
};
std::vector<ElementRef> elementsOf(ReferenceKernel& kernel, const std::string& array);

// Number to name of every registered command, as the component describes them.
std::map<std::int16_t, std::string> commandNames(ReferenceKernel& kernel);

// One exchange with the device as a person follows it: the variables'
// values that the request carried and the reply stored (not the indexes, the
// constants or the status bytes), each with its value in words when the link
// describes values.
struct Exchange {
    struct Value {
        std::string variable;
        Var value;
        std::string words;  // "VARIABLE (label) = value in words"; empty unless described
    };
    std::string command;
    std::int16_t number = 0, transaction = 0;
    std::vector<Value> request, reply;
    std::int16_t code = 0;
    std::string response;  // the code's text, in the link's language
};

class DeviceLink {
public:
    // A link is a refresh cycle of the kernel: what the component answered
    // is kept while the values it read stay the same.
    DeviceLink(ReferenceKernel& kernel, device::Port& device, Transcript* transcript)
        : kernel_(kernel), device_(device), transcript_(transcript) {
        kernel_.openCycle();
    }
    ~DeviceLink() { kernel_.closeCycle(); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The registered command of that number. Throws ComError when there is none.
    std::string commandName(std::int16_t number);
    // Takes the names from `names` (of `commandNames`) in place of asking the
    // component at the first send: a host that sends many times from one
    // registration asks once.
    void useCommandNames(std::map<std::int16_t, std::string> names) { names_ = std::move(names); }
    device::CommandLayout layout(std::int16_t number);
    // The layout of a command by name, kept as long as the values its
    // computation read stay the same.
    device::CommandLayout layoutOf(const std::string& command);
    // indexedArrayOf, kept the same way.
    std::string indexedArray(const std::string& variable);
    // The post-read actions of a variable, kept the same way.
    std::vector<std::string> postReadActions(const std::string& variable);

    // Sends one transaction with the layout of this moment and stores the
    // reply's values in the kernel's variables (`onStore` is told each name).
    device::Reply exchange(std::int16_t number, std::int16_t transaction);

    // Every exchange so far, in order.
    const std::vector<Exchange>& exchanges() const { return exchanges_; }
    // Whether exchanges carry their values in words (always so for a brief
    // transcript, which shows them).
    void describeValues(bool on) { describe_ = on; }

    // Variables that a successful write request carried since the last clear.
    const std::set<std::string>& written() const { return written_; }
    void clearWritten() { written_.clear(); }
    // The language of texts in the transcript.
    void setLanguage(std::string lang) { language_ = std::move(lang); }
    const std::string& language() const { return language_; }
    // Called for every variable that a reply stored.
    using StoreHook = std::function<void(const std::string&)>;
    void setStoreHook(StoreHook hook) { onStore_ = std::move(hook); }
    const StoreHook& storeHook() const { return onStore_; }
    // Who answers the dialogs of the post-read actions that run after every
    // reply (for each variable the reply stored, in reply order).
    void setUser(UserInterface* user) { user_ = user; }
    UserInterface* user() const { return user_; }

    ReferenceKernel& kernel() { return kernel_; }
    device::Port& device() { return device_; }
    Transcript* transcript() { return transcript_; }
    // Where the exchanges are written from now on (nullptr: nowhere).
    void setTranscript(Transcript* transcript) { transcript_ = transcript; }

private:
    ReferenceKernel& kernel_;
    device::Port& device_;
    Transcript* transcript_;
    std::map<std::int16_t, std::string> names_;
    std::set<std::string> written_;
    StoreHook onStore_;
    std::string language_ = "en";
    UserInterface* user_ = nullptr;
    bool inReadActions_ = false;
    bool describe_ = false;
    std::vector<Exchange> exchanges_;
    template <class T>
    struct Kept {
        T answer;
        Reads reads;
    };
    std::map<std::string, Kept<device::CommandLayout>, std::less<>> layouts_;
    std::map<std::string, Kept<std::vector<std::string>>, std::less<>> postRead_;
    std::map<std::string, Kept<std::string>, std::less<>> indexed_;

    Exchange::Value valueOf(const std::string& name, const Var& value);
    void showStep(const Exchange& e);
};

}  // namespace zeb::ref
