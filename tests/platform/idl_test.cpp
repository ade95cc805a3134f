// The IDL of the kernel's interfaces (platform/win/ZEBHartComps.idl, from
// which the Windows type library is made) and the contract that the component
// is compiled against (kernel/interfaces.h) declare the same interfaces, in
// the same order, with the same members in the same order, and the IDL's
// identifiers are the contract's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/ids.h"

namespace {

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(ZEB_SOURCE_DIR) + "/" + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string withoutComments(const std::string& text) { return std::regex_replace(text, std::regex("//[^\n]*"), ""); }

struct Declared {
    std::string name;
    std::string base;
    std::vector<std::string> members;  // as C++ names: get_X, put_X, putref_X, Method
    std::string uuid;                  // the IDL's only
};

// Each `struct I : Base { … };` of the header with its members.
std::vector<Declared> fromHeader(const std::string& text) {
    std::vector<Declared> out;
    const std::regex iface(R"(struct (\w+) : (\w+) \{([\s\S]*?)\n\};)");
    const std::regex member(R"(virtual HRESULT ZEB_CALL (\w+)\()");
    for (std::sregex_iterator it(text.begin(), text.end(), iface), end; it != end; ++it) {
        Declared d{(*it)[1], (*it)[2], {}, {}};
        const std::string body = (*it)[3];
        for (std::sregex_iterator m(body.begin(), body.end(), member); m != end; ++m) d.members.push_back((*m)[1]);
        out.push_back(d);
    }
    return out;
}

// Each `[…uuid(…)…] interface I : Base { … }` of the IDL with its members,
// property accessors named as the header names them.
std::vector<Declared> fromIdl(const std::string& text) {
    std::vector<Declared> out;
    const std::regex iface(R"(uuid\(([0-9A-Fa-f-]+)\)[^\]]*\]\s*interface (\w+) : (\w+)\s*\{([^}]*)\})");
    const std::regex member(R"((\[(propget|propput|propputref)\]\s*)?HRESULT (\w+)\()");
    const std::map<std::string, std::string> prefix = {
        {"propget", "get_"}, {"propput", "put_"}, {"propputref", "putref_"}};
    for (std::sregex_iterator it(text.begin(), text.end(), iface), end; it != end; ++it) {
        Declared d{(*it)[2], (*it)[3], {}, (*it)[1]};
        const std::string body = (*it)[4];
        for (std::sregex_iterator m(body.begin(), body.end(), member); m != end; ++m) {
            const std::string kind = (*m)[2];
            d.members.push_back((kind.empty() ? "" : prefix.at(kind)) + std::string((*m)[3]));
        }
        out.push_back(d);
    }
    return out;
}

std::string guidText(const zeb::Guid& g) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.d1, g.d2, g.d3, g.d4[0],
                  g.d4[1], g.d4[2], g.d4[3], g.d4[4], g.d4[5], g.d4[6], g.d4[7]);
    return text;
}

std::map<std::string, std::string> contractIds() {
    std::map<std::string, std::string> out;
#define ZEB_ID(I, n) out[#I] = guidText(zeb::iidOf<zeb::I>());
    ZEB_INTERFACES(ZEB_ID)
#undef ZEB_ID
    return out;
}

TEST(Idl, DeclaresTheContractsInterfacesMembersAndIdentifiers) {
    std::vector<Declared> header = fromHeader(withoutComments(readSource("kernel/interfaces.h")));
    const std::vector<Declared> idl = fromIdl(withoutComments(readSource("platform/win/ZEBHartComps.idl")));
    // The picture is the platform's own: the system's IPicture on Windows,
    // our stand-in on Linux.
    std::erase_if(header, [](const Declared& d) { return d.name == "IPicture"; });
    ASSERT_EQ(header.size(), 42u);
    ASSERT_EQ(idl.size(), header.size());
    const std::map<std::string, std::string> ids = contractIds();
    for (std::size_t i = 0; i < header.size(); ++i) {
        SCOPED_TRACE(header[i].name);
        EXPECT_EQ(idl[i].name, header[i].name);
        EXPECT_EQ(idl[i].base, header[i].base);
        EXPECT_EQ(idl[i].members, header[i].members);
        ASSERT_TRUE(ids.count(header[i].name));
        EXPECT_EQ(idl[i].uuid, ids.at(header[i].name));
    }
}

}  // namespace
