// The device: a value image and the handling of one request at a time.
#pragma once

#include "device/model.h"
#include "device/port.h"

namespace zeb::device {

class Device final : public Port {
public:
    Device(Description description, Image image);

    Reply handle(const Request& request) override;

    // From now on the device answers the command with this response code:
    // a warning that the command declares comes with the reply's data as
    // usual; any other code but 0 comes alone, and the command is not
    // carried out. The number must be one of the device's commands.
    void respond(std::int16_t command, std::uint8_t code) { forced_[command] = code; }

    const Image& image() const { return image_; }
    Image& image() { return image_; }
    const Description& description() const { return description_; }
    const CommandLayout* command(std::int16_t number) const;

private:
    Reply carryOut(const CommandLayout& c, const Request& r);
    Reply arrayMember(const CommandLayout& c, const TransactionLayout& t, const Request& r);
    Reply universal(const CommandLayout& c, const TransactionLayout& t, const Request& r);
    // The code for a rejected value, or 0.
    std::int16_t check(const CommandLayout& c, const std::string& name, const Var& value) const;
    Reply error(const CommandLayout& c, std::int16_t code) const;
    Var valueOf(const std::string& name) const;
    std::uint8_t status() const;
    void changed();
    bool writeProtected() const;

    Description description_;
    Image image_;
    std::map<std::int16_t, std::uint8_t> forced_;
};

}  // namespace zeb::device
