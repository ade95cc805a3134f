// The registry file parser: any bytes as the registry file, then every
// reading entry point and one change. A file that cannot be read is reported
// and left exactly as it was; a change to a readable one leaves a file that
// reads back with the change.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel/com.h"
#include "runtime/registry.h"

using namespace zeb;
namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path file = [] {
        std::string pattern = (fs::temp_directory_path() / "zeb-fuzz-registry-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        fs::path f = fs::path(pattern) / "registry.json";
        if (failed(RtRegSetLocation(str(f.string())))) std::abort();
        return f;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    RtClearErrorInfo();
    Text value;
    const HRESULT read = RtRegGetValue(str("CLSID"), str(""), value.put());
    for (std::uint32_t i = 0; i < 4; ++i) {
        Text sub;
        if (RtRegEnumSubKeys(str(""), i, sub.put()) != S_OK) break;
        Text name, v;
        (void)RtRegEnumValues(str(sub.str()), 0, name.put(), v.put());
    }
    Guid clsid{};
    (void)RtCLSIDFromProgID(str("ZEBTVS_H7E2A0401.DDDataModel"), &clsid);

    const RtRegOp op{RT_REG_SET_VALUE, str("Fuzz\\Key"), str("n"), str("v")};
    const HRESULT wrote = RtRegApply(&op, 1);
    RtClearErrorInfo();
    if (failed(read) != failed(wrote)) std::abort();  // readers and writers agree on the file
    if (failed(wrote)) {
        if (readBytes(file) != bytes) std::abort();  // never written over
    } else {
        Text back;
        if (RtRegGetValue(str("Fuzz\\Key"), str("n"), back.put()) != S_OK || back.str() != "v") std::abort();
    }
    return 0;
}
