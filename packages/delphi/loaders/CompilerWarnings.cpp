// The compiler warning table.
#include "packages/delphi/loaders/CompilerWarnings.h"

namespace ql::delphipack {

namespace {

// Holds the fixed table of compiler warnings and hands it out as read-only spans. A reader such as
// ReadWarnings in the 2009 loader walks the rows, looks up "DCC_" plus the name and uses the last
// column as the state of an unset warning. Row order matters, because the shorter list is a
// leading slice of the same table. The one-letter constants keep the rows narrow; D and N fill the
// InDof column.
constexpr bool D = true, N = false;  // read from .dof files or not
// The column these fill is DefaultOff, so Off has to be true and On false, the reverse of what the
// words suggest on their own.
constexpr bool Off = true, On = false;

// Rows from TYPEINFO_IMPLICITLY_ADDED onward have a null Key, so code that uses Key must test it
// first. MESSAGE_DIRECTIVE stands at indexes 40 and 55, with InDof set in the first row alone; a
// walk over the whole table meets it twice, and a search by name must expect that.
constexpr TCompilerWarningName kWarnings[] = {
    {u"SYMBOL_DEPRECATED", u"SymbolDeprecated", D, On},
    {u"SYMBOL_LIBRARY", u"SymbolLibrary", D, On},
    {u"SYMBOL_PLATFORM", u"SymbolPlatform", D, On},
    {u"SYMBOL_EXPERIMENTAL", u"SymbolExperimental", N, On},
    {u"UNIT_LIBRARY", u"UnitLibrary", D, On},
    {u"UNIT_PLATFORM", u"UnitPlatform", D, On},
    {u"UNIT_DEPRECATED", u"UnitDeprecated", D, On},
    {u"UNIT_EXPERIMENTAL", u"UnitExperimental", N, On},
    {u"HRESULT_COMPAT", u"HResultCompat", D, On},
    {u"HIDING_MEMBER", u"HidingMember", D, On},
    {u"HIDDEN_VIRTUAL", u"HiddenVirtual", D, On},
    {u"GARBAGE", u"Garbage", D, On},
    {u"BOUNDS_ERROR", u"BoundsError", D, On},
    {u"ZERO_NIL_COMPAT", u"ZeroNilCompat", D, On},
    {u"STRING_CONST_TRUNCED", u"StringConstTruncated", D, On},
    {u"FOR_LOOP_VAR_VARPAR", u"ForLoopVarVarPar", D, On},
    {u"TYPED_CONST_VARPAR", u"TypedConstVarPar", D, On},
    {u"ASG_TO_TYPED_CONST", u"AsgToTypedConst", D, On},
    {u"CASE_LABEL_RANGE", u"CaseLabelRange", D, On},
    {u"FOR_VARIABLE", u"ForVariable", D, On},
    {u"CONSTRUCTING_ABSTRACT", u"ConstructingAbstract", D, On},
    {u"COMPARISON_FALSE", u"ComparisonFalse", D, On},
    {u"COMPARISON_TRUE", u"ComparisonTrue", D, On},
    {u"COMPARING_SIGNED_UNSIGNED", u"ComparingSignedUnsigned", D, On},
    {u"COMBINING_SIGNED_UNSIGNED", u"CombiningSignedUnsigned", D, On},
    {u"UNSUPPORTED_CONSTRUCT", u"UnsupportedConstruct", D, On},
    {u"FILE_OPEN", u"FileOpen", D, On},
    {u"FILE_OPEN_UNITSRC", u"FileOpenUnitSrc", D, On},
    {u"BAD_GLOBAL_SYMBOL", u"BadGlobalSymbol", D, On},
    {u"DUPLICATE_CTOR_DTOR", u"DuplicateConstructorDestructor", D, On},
    {u"INVALID_DIRECTIVE", u"InvalidDirective", D, On},
    {u"PACKAGE_NO_LINK", u"PackageNoLink", D, On},
    {u"PACKAGED_THREADVAR", u"PackageThreadVar", D, On},
    {u"IMPLICIT_IMPORT", u"ImplicitImport", D, On},
    {u"HPPEMIT_IGNORED", u"HPPEMITIgnored", D, On},
    {u"NO_RETVAL", u"NoRetVal", D, On},
    {u"USE_BEFORE_DEF", u"UseBeforeDef", D, On},
    {u"FOR_LOOP_VAR_UNDEF", u"ForLoopVarUndef", D, On},
    {u"UNIT_NAME_MISMATCH", u"UnitNameMismatch", D, On},
    {u"NO_CFG_FILE_FOUND", u"NoCFGFileFound", D, On},
    {u"MESSAGE_DIRECTIVE", u"MessageDirective", D, On},
    {u"IMPLICIT_VARIANTS", u"ImplicitVariants", D, On},
    {u"UNICODE_TO_LOCALE", u"UnicodeToLocale", D, On},
    {u"LOCALE_TO_UNICODE", u"LocaleToUnicode", D, On},
    {u"IMAGEBASE_MULTIPLE", u"ImagebaseMultiple", D, On},
    {u"SUSPICIOUS_TYPECAST", u"SuspiciousTypecast", D, On},
    {u"PRIVATE_PROPACCESSOR", u"PrivatePropAccessor", D, On},
    {u"UNSAFE_TYPE", u"UnsafeType", D, Off},
    {u"UNSAFE_CODE", u"UnsafeCode", D, Off},
    {u"UNSAFE_CAST", u"UnsafeCast", D, Off},
    {u"OPTION_TRUNCATED", u"OptionTruncated", N, On},
    {u"WIDECHAR_REDUCED", u"WideCharReduced", N, On},
    {u"DUPLICATES_IGNORED", u"DuplicatesIgnored", N, On},
    {u"UNIT_INIT_SEQ", u"UnitInitSeq", N, On},
    {u"LOCAL_PINVOKE", u"LocalPInvoke", N, On},
    {u"MESSAGE_DIRECTIVE", u"MessageDirective", N, On},
    {u"TYPEINFO_IMPLICITLY_ADDED", nullptr, N, On},
    {u"XML_WHITESPACE_NOT_ALLOWED", nullptr, N, On},
    {u"XML_UNKNOWN_ENTITY", nullptr, N, On},
    {u"XML_INVALID_NAME_START", nullptr, N, On},
    {u"XML_INVALID_NAME", nullptr, N, On},
    {u"XML_EXPECTED_CHARACTER", nullptr, N, On},
    {u"XML_CREF_NO_RESOLVE", nullptr, N, On},
    {u"XML_NO_PARM", nullptr, N, On},
    {u"XML_NO_MATCHING_PARM", nullptr, N, On},
    {u"RLINK_WARNING", nullptr, N, On},
    {u"CVT_ACHAR_TO_WCHAR", nullptr, N, Off},
    {u"CVT_WIDENING_STRING_LOST", nullptr, N, Off},
    {u"CVT_NARROWING_STRING_LOST", nullptr, N, Off},
    {u"CVT_WCHAR_TO_ACHAR", nullptr, N, Off},
    {u"EXPLICIT_STRING_CAST", nullptr, N, Off},
    {u"EXPLICIT_STRING_CAST_LOSS", nullptr, N, Off},
    {u"IMPLICIT_STRING_CAST", nullptr, N, On},
    {u"IMPLICIT_STRING_CAST_LOSS", nullptr, N, On},
    {u"UNSAFE_VOID_POINTER", nullptr, N, Off},
    {u"UNKNOWN_CUSTOM_ATTRIBUTE", nullptr, N, On},
    {u"COMBINING_SIGNED_UNSIGNED64", nullptr, N, Off},
    {u"IMPLICIT_CONVERSION_LOSS", nullptr, N, Off},
    {u"NON_PORTABLE_TYPECAST", nullptr, N, On},
    {u"IMPLICIT_INTEGER_CAST_LOSS", nullptr, N, Off},
};
// Adding or dropping a row stops the build here. A changed order passes unnoticed, although the
// slice below depends on it.
static_assert(std::size(kWarnings) == 80, "the MSBuild files' warnings");
// Covers indexes 0 to 64. A row inserted above XML_NO_MATCHING_PARM needs this count raised too,
// or that last entry falls out of the slice.
constexpr size_t kDproj2007Count = 65;  // up to XML_NO_MATCHING_PARM

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run and
// needs no copy.
std::span<const TCompilerWarningName> CompilerWarningNames() { return kWarnings; }
std::span<const TCompilerWarningName> Dproj2007WarningNames() { return std::span(kWarnings, kDproj2007Count); }

// Compares with case. The three names are the rows marked Off within the first 65;
// UNSAFE_VOID_POINTER is also off by default but lies beyond them and is not matched here.
bool IsUnsafeCodeWarning(StringView name) {
  return name == u"UNSAFE_TYPE" || name == u"UNSAFE_CODE" || name == u"UNSAFE_CAST";
}

}  // namespace ql::delphipack
