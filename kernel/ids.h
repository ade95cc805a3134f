// Interface and class identifiers of the kernel's object model and of the
// component's two classes.
#pragma once

#include "kernel/interfaces.h"

namespace zeb {

// X(interface, index): one line per interface; the index is part of its
// identifier and must never change.
#define ZEB_INTERFACES(X)        \
    X(IDDItemRef, 0x10)          \
    X(IDDItemRefList, 0x11)      \
    X(IDDItem, 0x12)             \
    X(IDDItemTable, 0x13)        \
    X(IDDMessageList, 0x14)      \
    X(IDDModelHost, 0x15)        \
    X(IDDKernel, 0x16)           \
    X(IDDVarClassFlags, 0x20)    \
    X(IDDEnumValue, 0x21)        \
    X(IDDOutputClass, 0x22)      \
    X(IDDOutputClassList, 0x23)  \
    X(IDDStatusClassSet, 0x24)   \
    X(IDDBitEnumValue, 0x25)     \
    X(IDDValueList, 0x26)        \
    X(IDDTypeSpec, 0x27)         \
    X(IDDVariable, 0x28)         \
    X(IDDDataItem, 0x30)         \
    X(IDDDataItemList, 0x31)     \
    X(IDDTransaction, 0x32)      \
    X(IDDTransactionList, 0x33)  \
    X(IDDResponseCode, 0x34)     \
    X(IDDResponseCodeList, 0x35) \
    X(IDDHartCommand, 0x36)      \
    X(IDDMenuItem, 0x40)         \
    X(IDDMenuItemList, 0x41)     \
    X(IDDMenu, 0x42)             \
    X(IDDMethodClassFlags, 0x50) \
    X(IDDMethod, 0x51)           \
    X(IDDStringBuffer, 0x52)     \
    X(IKeyedCollection, 0x53)    \
    X(IDDMethodContext, 0x54)    \
    X(IDDMethodContextEx, 0x55)  \
    X(IDDRefList, 0x60)          \
    X(IDDRefreshRelation, 0x61)  \
    X(IDDArrayElement, 0x70)     \
    X(IDDArrayElementList, 0x71) \
    X(IDDItemArray, 0x72)        \
    X(IDDMember, 0x73)           \
    X(IDDMemberList, 0x74)       \
    X(IDDItemCollection, 0x75)   \
    X(IPicture, 0x80)            \
    X(IDDDataModel, 0x90)        \
    X(IKernelInformation, 0x91)

// Maps an interface type to its identifier and its name as text. The primary template is left
// undefined on purpose: asking for an interface that has neither a row in the table nor a
// specialization below stops the build instead of yielding an empty identifier.
template <class I>
struct InterfaceId;

// IUnknown and IClassFactory are specialized by hand because their identifiers already exist as
// constants; a row in the table would derive a new one through makeGuid and define the constant a
// second time.
template <>
struct InterfaceId<IUnknown> {
    static constexpr Guid value = IID_IUnknown;
    static constexpr const char* name = "IUnknown";
};
template <>
struct InterfaceId<IClassFactory> {
    static constexpr Guid value = IID_IClassFactory;
    static constexpr const char* name = "IClassFactory";
};

// Turns one row into a constant and a specialization. X(IDDItemRef, 0x10) gives IID_IDDItemRef =
// makeGuid(0x01, 0x10), and InterfaceId<IDDItemRef> with that value and the name "IDDItemRef".
// Listing an interface twice fails to compile, but two interfaces sharing an index compile
// silently and get equal identifiers, so QueryInterface could not tell them apart.
#define ZEB_DECLARE_IID(I, n)                          \
    inline constexpr Guid IID_##I = makeGuid(0x01, n); \
    template <>                                        \
    struct InterfaceId<I> {                            \
        static constexpr Guid value = IID_##I;         \
        static constexpr const char* name = #I;        \
    };
// Must expand at namespace scope and ahead of any use of iidOf for these interfaces, since a
// specialization has to be declared before it is first needed.
ZEB_INTERFACES(ZEB_DECLARE_IID)
#undef ZEB_DECLARE_IID

template <class I>
constexpr const Guid& iidOf() {
    // The reference is to a static member, so it stays valid for the whole run and callers may
    // keep it.
    return InterfaceId<I>::value;
}

// Classes of the kernel's object model that the component creates with
// RtCreateInstance. X(class name, default interface, index).
#define ZEB_KERNEL_CLASSES(X)                        \
    X(DDItemRef, IDDItemRef, 0x10)                   \
    X(DDItemRefList, IDDItemRefList, 0x11)           \
    X(DDVariable, IDDVariable, 0x28)                 \
    X(DDTypeSpec, IDDTypeSpec, 0x27)                 \
    X(DDEnumValue, IDDEnumValue, 0x21)               \
    X(DDBitEnumValue, IDDBitEnumValue, 0x25)         \
    X(DDStatusClassSet, IDDStatusClassSet, 0x24)     \
    X(DDOutputClassList, IDDOutputClassList, 0x23)   \
    X(DDOutputClass, IDDOutputClass, 0x22)           \
    X(DDValueList, IDDValueList, 0x26)               \
    X(DDHartCommand, IDDHartCommand, 0x36)           \
    X(DDTransaction, IDDTransaction, 0x32)           \
    X(DDDataItemList, IDDDataItemList, 0x31)         \
    X(DDDataItem, IDDDataItem, 0x30)                 \
    X(DDResponseCodeList, IDDResponseCodeList, 0x35) \
    X(DDResponseCode, IDDResponseCode, 0x34)         \
    X(DDMenu, IDDMenu, 0x42)                         \
    X(DDMenuItemList, IDDMenuItemList, 0x41)         \
    X(DDMenuItem, IDDMenuItem, 0x40)                 \
    X(DDMethod, IDDMethod, 0x51)                     \
    X(DDStringBuffer, IDDStringBuffer, 0x52)         \
    X(KeyedCollection, IKeyedCollection, 0x53)       \
    X(DDRefreshRelation, IDDRefreshRelation, 0x61)   \
    X(DDRefList, IDDRefList, 0x60)                   \
    X(DDItemArray, IDDItemArray, 0x72)               \
    X(DDArrayElementList, IDDArrayElementList, 0x71) \
    X(DDArrayElement, IDDArrayElement, 0x70)         \
    X(DDItemCollection, IDDItemCollection, 0x75)     \
    X(DDMemberList, IDDMemberList, 0x74)             \
    X(DDMember, IDDMember, 0x73)                     \
    X(Picture, IPicture, 0x80)

// Leads from an interface to the class that creates it. The key is the interface, so each can be
// the default of one class only; interfaces without a row, such as IDDKernel or IDDItem, have no
// definition here and fail to compile.
template <class I>
struct KernelClassOf;

// The class name C only forms the constant's name and need not be a C++ type. The first argument
// 0x02 separates classes from interfaces (0x01), which lets a class reuse its interface's index:
// IDDVariable is (0x01, 0x28), DDVariable (0x02, 0x28).
#define ZEB_DECLARE_CLSID(C, I, n)                       \
    inline constexpr Guid CLSID_##C = makeGuid(0x02, n); \
    template <>                                          \
    struct KernelClassOf<I> {                            \
        static constexpr Guid value = CLSID_##C;         \
    };
ZEB_KERNEL_CLASSES(ZEB_DECLARE_CLSID)
#undef ZEB_DECLARE_CLSID

// The component's classes.
inline constexpr Guid CLSID_KernelInformation = makeGuid(0x03, 0x01);
inline constexpr Guid CLSID_DDDataModel = makeGuid(0x03, 0x02);
// Names the library rather than a class; it shares group 0x03 with the two classes above, so index
// 0x00 is taken for any class added later.
inline constexpr Guid LIBID_Component = makeGuid(0x03, 0x00);

}  // namespace zeb
