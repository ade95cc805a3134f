// The device: a value image and the handling of one request at a time.
#pragma once

#include "device/model.h"

namespace zeb::device {

class Device {
public:
    Device(Description description, Image image);

    Reply handle(const Request& request);

    const Image& image() const { return image_; }
    Image& image() { return image_; }
    const Description& description() const { return description_; }
    const CommandLayout* command(std::int16_t number) const;

private:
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
};

}  // namespace zeb::device
