// Icon names: the one rule for what may prefix an icon's identifiers, and
// the one rule for the name made from a file's name.
#include "qel/names.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/limits.h"
#include "common/paths.h"

namespace {
// C up to C23, and C++ up to C++20, with the alternative operator names.
const char kCKeywords[] =
    " _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 _Decimal64 _Generic _Imaginary "
    "_Noreturn _Static_assert _Thread_local alignas alignof auto bool break case char const constexpr "
    "continue default do double else enum extern false float for goto if inline int long nullptr register "
    "restrict return short signed sizeof static static_assert struct switch thread_local true typedef typeof "
    "typeof_unqual union unsigned void volatile while ";

// Words that C has too, such as bool and alignas, stand only in the C list, so a caller must
// search both lists to cover C++. The adjacent literals join into one string: each ends with a
// space, without which its last word would fuse with the first word of the next and neither would
// be found.
const char kCxxKeywords[] =
    " and and_eq asm bitand bitor catch char16_t char32_t char8_t class co_await co_return co_yield compl "
    "concept const_cast consteval constinit decltype delete dynamic_cast explicit export friend mutable "
    "namespace new noexcept not not_eq operator or or_eq private protected public reinterpret_cast requires "
    "static_cast template this throw try typeid typename using virtual wchar_t xor xor_eq ";

// What the C standard library declares or defines, in its headers up to
// C23 (a keyword of C or C++ is left to the lists above): its functions,
// objects, types and macros, and the program's main. No direct-colour
// icon's array, named after the icon alone, may take one of these names, a
// made name is never one, and mkqel_add_icon holds the same list.
const char kLibraryNames[] =
    // The program's own entry point.
    " main "
    // <assert.h>
    "assert NDEBUG "
    // <complex.h>
    "complex imaginary I CMPLX CMPLXF CMPLXL cabs cabsf cabsl cacos cacosf "
    "cacosh cacoshf cacoshl cacosl carg cargf cargl casin casinf casinh "
    "casinhf casinhl casinl catan catanf catanh catanhf catanhl catanl ccos "
    "ccosf ccosh ccoshf ccoshl ccosl cexp cexpf cexpl cimag cimagf cimagl "
    "clog clogf clogl conj conjf conjl cpow cpowf cpowl cproj cprojf cprojl "
    "creal crealf creall csin csinf csinh csinhf csinhl csinl csqrt csqrtf "
    "csqrtl ctan ctanf ctanh ctanhf ctanhl ctanl "
    // <ctype.h>
    "isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct "
    "isspace isupper isxdigit tolower toupper "
    // <errno.h>
    "errno EDOM EILSEQ ERANGE "
    // <fenv.h>
    "fenv_t fexcept_t FE_ALL_EXCEPT FE_DFL_ENV FE_DIVBYZERO FE_DOWNWARD FE_INEXACT "
    "FE_INVALID FE_OVERFLOW FE_TONEAREST FE_TOWARDZERO FE_UNDERFLOW FE_UPWARD "
    "feclearexcept fegetenv fegetexceptflag fegetround feholdexcept feraiseexcept fesetenv "
    "fesetexceptflag fesetround fetestexcept feupdateenv "
    // <float.h>
    "DECIMAL_DIG FLT_EVAL_METHOD FLT_RADIX FLT_ROUNDS FLT_DIG FLT_EPSILON FLT_MANT_DIG "
    "FLT_MAX FLT_MAX_10_EXP FLT_MAX_EXP FLT_MIN FLT_MIN_10_EXP FLT_MIN_EXP DBL_DIG "
    "DBL_EPSILON DBL_MANT_DIG DBL_MAX DBL_MAX_10_EXP DBL_MAX_EXP DBL_MIN DBL_MIN_10_EXP "
    "DBL_MIN_EXP LDBL_DIG LDBL_EPSILON LDBL_MANT_DIG LDBL_MAX LDBL_MAX_10_EXP LDBL_MAX_EXP "
    "LDBL_MIN LDBL_MIN_10_EXP LDBL_MIN_EXP "
    // <inttypes.h>
    "imaxdiv_t imaxabs imaxdiv strtoimax strtoumax wcstoimax wcstoumax "
    // iso646.h: and, or, not, ... are C++ keywords
    // <limits.h>
    "CHAR_BIT CHAR_MAX CHAR_MIN SCHAR_MAX SCHAR_MIN UCHAR_MAX SHRT_MAX SHRT_MIN "
    "USHRT_MAX INT_MAX INT_MIN UINT_MAX LONG_MAX LONG_MIN ULONG_MAX LLONG_MAX "
    "LLONG_MIN ULLONG_MAX MB_LEN_MAX "
    // <locale.h>
    "LC_ALL LC_COLLATE LC_CTYPE LC_MONETARY LC_NUMERIC LC_TIME lconv localeconv "
    "setlocale "
    // <math.h>
    "HUGE_VAL HUGE_VALF HUGE_VALL INFINITY NAN FP_INFINITE FP_NAN FP_NORMAL "
    "FP_SUBNORMAL FP_ZERO FP_ILOGB0 FP_ILOGBNAN MATH_ERRNO MATH_ERREXCEPT math_errhandling "
    "float_t double_t fpclassify isfinite isinf isnan isnormal signbit isgreater "
    "isgreaterequal isless islessequal islessgreater isunordered acos acosf acosl "
    "asin asinf asinl atan atanf atanl atan2 atan2f atan2l cos cosf cosl "
    "sin sinf sinl tan tanf tanl acosh acoshf acoshl asinh asinhf asinhl "
    "atanh atanhf atanhl cosh coshf coshl sinh sinhf sinhl tanh tanhf tanhl "
    "exp expf expl exp2 exp2f exp2l expm1 expm1f expm1l frexp frexpf frexpl "
    "ilogb ilogbf ilogbl ldexp ldexpf ldexpl log logf logl log10 log10f "
    "log10l log1p log1pf log1pl log2 log2f log2l logb logbf logbl modf "
    "modff modfl scalbn scalbnf scalbnl scalbln scalblnf scalblnl cbrt cbrtf "
    "cbrtl fabs fabsf fabsl hypot hypotf hypotl pow powf powl sqrt sqrtf "
    "sqrtl erf erff erfl erfc erfcf erfcl lgamma lgammaf lgammal tgamma "
    "tgammaf tgammal ceil ceilf ceill floor floorf floorl nearbyint nearbyintf "
    "nearbyintl rint rintf rintl lrint lrintf lrintl llrint llrintf llrintl "
    "round roundf roundl lround lroundf lroundl llround llroundf llroundl trunc "
    "truncf truncl fmod fmodf fmodl remainder remainderf remainderl remquo "
    "remquof remquol copysign copysignf copysignl nan nanf nanl nextafter "
    "nextafterf nextafterl nexttoward nexttowardf nexttowardl fdim fdimf fdiml fmax "
    "fmaxf fmaxl fmin fminf fminl fma fmaf fmal "
    // <setjmp.h>
    "jmp_buf setjmp longjmp "
    // <signal.h>
    "sig_atomic_t SIG_DFL SIG_ERR SIG_IGN SIGABRT SIGFPE SIGILL SIGINT SIGSEGV "
    "SIGTERM signal raise "
    // stdalign.h, stdbool.h: alignas, alignof, bool, true and false are keywords
    // <stdarg.h>
    "va_list va_arg va_copy va_end va_start "
    // <stdatomic.h>
    "ATOMIC_FLAG_INIT ATOMIC_VAR_INIT kill_dependency memory_order memory_order_relaxed "
    "memory_order_consume memory_order_acquire memory_order_release memory_order_acq_rel "
    "memory_order_seq_cst atomic_flag atomic_init atomic_thread_fence atomic_signal_fence "
    "atomic_is_lock_free atomic_store atomic_store_explicit atomic_load atomic_load_explicit "
    "atomic_exchange atomic_exchange_explicit atomic_compare_exchange_strong "
    "atomic_compare_exchange_strong_explicit atomic_compare_exchange_weak "
    "atomic_compare_exchange_weak_explicit atomic_fetch_add atomic_fetch_add_explicit "
    "atomic_fetch_sub atomic_fetch_sub_explicit atomic_fetch_or atomic_fetch_or_explicit "
    "atomic_fetch_xor atomic_fetch_xor_explicit atomic_fetch_and atomic_fetch_and_explicit "
    "atomic_flag_test_and_set atomic_flag_test_and_set_explicit atomic_flag_clear "
    "atomic_flag_clear_explicit atomic_bool atomic_char atomic_schar atomic_uchar "
    "atomic_short atomic_ushort atomic_int atomic_uint atomic_long atomic_ulong "
    "atomic_llong atomic_ullong atomic_wchar_t atomic_size_t atomic_ptrdiff_t atomic_intptr_t "
    "atomic_uintptr_t atomic_intmax_t atomic_uintmax_t "
    // <stddef.h>
    "NULL offsetof ptrdiff_t size_t max_align_t nullptr_t unreachable "
    // <stdint.h>
    "int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t int_least8_t "
    "int_least16_t int_least32_t int_least64_t uint_least8_t uint_least16_t uint_least32_t "
    "uint_least64_t int_fast8_t int_fast16_t int_fast32_t int_fast64_t uint_fast8_t "
    "uint_fast16_t uint_fast32_t uint_fast64_t intptr_t uintptr_t intmax_t uintmax_t "
    "INT8_MAX INT8_MIN INT16_MAX INT16_MIN INT32_MAX INT32_MIN INT64_MAX INT64_MIN "
    "UINT8_MAX UINT16_MAX UINT32_MAX UINT64_MAX INTPTR_MAX INTPTR_MIN UINTPTR_MAX "
    "INTMAX_MAX INTMAX_MIN UINTMAX_MAX PTRDIFF_MAX PTRDIFF_MIN SIG_ATOMIC_MAX "
    "SIG_ATOMIC_MIN SIZE_MAX WCHAR_MAX WCHAR_MIN WINT_MAX WINT_MIN INT8_C INT16_C "
    "INT32_C INT64_C UINT8_C UINT16_C UINT32_C UINT64_C INTMAX_C UINTMAX_C "
    // <stdio.h>
    "FILE fpos_t BUFSIZ EOF FILENAME_MAX FOPEN_MAX L_tmpnam SEEK_CUR SEEK_END "
    "SEEK_SET TMP_MAX stderr stdin stdout remove rename tmpfile tmpnam fclose "
    "fflush fopen freopen setbuf setvbuf fprintf fscanf printf scanf snprintf "
    "sprintf sscanf vfprintf vfscanf vprintf vscanf vsnprintf vsprintf vsscanf "
    "fgetc fgets fputc fputs getc getchar gets putc putchar puts ungetc "
    "fread fwrite fgetpos fseek fsetpos ftell rewind clearerr feof ferror "
    "perror "
    // <stdlib.h>
    "div_t ldiv_t lldiv_t EXIT_FAILURE EXIT_SUCCESS MB_CUR_MAX RAND_MAX atof atoi "
    "atol atoll strtod strtof strtold strtol strtoll strtoul strtoull rand "
    "srand aligned_alloc calloc free malloc realloc abort atexit at_quick_exit "
    "exit _Exit getenv quick_exit system bsearch qsort abs labs llabs div "
    "ldiv lldiv mblen mbtowc wctomb mbstowcs wcstombs "
    // <stdnoreturn.h>
    "noreturn "
    // <string.h>
    "memcpy memmove strcpy strncpy strcat strncat memcmp strcmp strcoll strncmp "
    "strxfrm memchr strchr strcspn strpbrk strrchr strspn strstr strtok memset "
    "strerror strlen "
    // <threads.h>
    "ONCE_FLAG_INIT TSS_DTOR_ITERATIONS cnd_t thrd_t tss_t mtx_t tss_dtor_t "
    "thrd_start_t once_flag mtx_plain mtx_recursive mtx_timed thrd_timedout thrd_success "
    "thrd_busy thrd_error thrd_nomem call_once cnd_broadcast cnd_destroy cnd_init "
    "cnd_signal cnd_timedwait cnd_wait mtx_destroy mtx_init mtx_lock mtx_timedlock "
    "mtx_trylock mtx_unlock thrd_create thrd_current thrd_detach thrd_equal thrd_exit "
    "thrd_join thrd_sleep thrd_yield tss_create tss_delete tss_get tss_set "
    // <time.h>
    "CLOCKS_PER_SEC TIME_UTC clock_t time_t tm timespec clock difftime mktime "
    "time timespec_get asctime ctime gmtime localtime strftime "
    // <uchar.h>
    "mbstate_t mbrtoc16 c16rtomb mbrtoc32 c32rtomb "
    // <wchar.h>
    "wint_t WEOF fwprintf fwscanf swprintf swscanf vfwprintf vfwscanf vswprintf "
    "vswscanf vwprintf vwscanf wprintf wscanf fgetwc fgetws fputwc fputws fwide "
    "getwc getwchar putwc putwchar ungetwc wcstod wcstof wcstold wcstol wcstoll "
    "wcstoul wcstoull wcscpy wcsncpy wmemcpy wmemmove wcscat wcsncat wcscmp "
    "wcscoll wcsncmp wcsxfrm wmemcmp wcschr wcscspn wcspbrk wcsrchr wcsspn wcsstr "
    "wcstok wmemchr wcslen wmemset wcsftime btowc wctob mbsinit mbrlen mbrtowc "
    "wcrtomb mbsrtowcs wcsrtombs "
    // <wctype.h>
    "wctrans_t wctype_t iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph "
    "iswlower iswprint iswpunct iswspace iswupper iswxdigit iswctype wctype towlower "
    "towupper towctrans wctrans ";

// What a made name that would not do is put after.
const char *const kMendingPrefix = "icon_";

// Fixed ranges, not the <cctype> tests, so that the locale has no say. A byte above 127 falls in
// none of them whether char is signed or not, so each byte of a UTF-8 letter fails. checkIconName
// makes its own test of the same set, and the two must agree if made names are to pass it.
bool identifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The lists above are words, each after a space and the last followed by
// one: a single string, which the loader has nothing to fix up in, and
// which one search looks through.
bool among(const char *words, const char *name) {
  // The space on either side makes the search match whole words: "int" is looked for as " int ",
  // which "uint8_t" or "printf" does not hold. Case counts, so "Int" is not found. An empty name
  // becomes two spaces, which no list holds, so callers test for emptiness themselves.
  const std::string word = std::string(" ") + name + " ";
  return std::strstr(words, word.c_str()) != nullptr;
}

// Splits a list into its words, appended to `into`. That vector is taken by value and handed back,
// so one call's result can feed the next, as iconKeywords does.
std::vector<std::string> wordsOf(const char *words, std::vector<std::string> into = {}) {
  // The list's leading space is skipped here, and the loop ends when a word's closing space is
  // followed by the terminating NUL.
  for (const char *w = words + 1; *w != '\0';) {
    // This relies on the space after the last word: without it strchr would return null and the
    // range below would have no end. Two spaces together would give an empty word.
    const char *end = std::strchr(w, ' ');
    into.emplace_back(w, end);
    w = end + 1;
  }
  return into;
}

}  // namespace

// The tests run in a fixed order and the first that fails gives the reason. The library's names
// are not looked at here, as whether they clash depends on the form: "time" passes this overload.
Result checkIconName(const std::string &text) {
  // The reason is a phrase with no subject. Callers put the name before it, as manifestTexts does
  // with "icon name" and readDefines with "the icon name".
  const auto refused = [](std::string why) {
    return Result::misused(std::move(why), Result::About::Request);
  };
  const char *name = text.c_str();
  // The <cctype> functions take an unsigned char's value or EOF; a plain char that is negative
  // would be undefined behaviour.
  const auto *p = reinterpret_cast<const unsigned char *>(name);
  // Some locales count bytes above 127 as letters, so the bound keeps the rule to ASCII. An empty
  // text is refused here too, since its first byte is the terminating NUL, and so is a leading
  // digit.
  if (!(std::isalpha(*p) && *p < 128) && *p != '_') return refused("is not a C identifier");
  // The scan stops at the first NUL, so it says nothing of bytes behind one. For a text of "ab", a
  // NUL and "c" it passes "ab", and only the comparison of lengths after it (4 against 2) refuses
  // the whole.
  for (; *p; ++p) {
    if (!((std::isalnum(*p) && *p < 128) || *p == '_')) return refused("is not a C identifier");
  }
  if (text.size() != std::strlen(name)) return refused("is not a C identifier");  // a NUL inside
  // The limit itself is allowed: 255 characters pass and 256 do not. Bytes and characters are the
  // same count here, as only ASCII is left.
  if (text.size() > kIconNameMost) return refused(nameTooLong());
  // The keywords come before the reserved names so that "_Bool" is called a C keyword, while
  // "_Foo", which is in neither list, is called reserved. With C searched first, a word of both
  // languages is reported as C's.
  if (among(kCKeywords, name)) return refused("is a C keyword");
  if (among(kCxxKeywords, name)) return refused("is a C++ keyword");
  // Names that begin with two underscores, or one and a capital, belong to
  // the compiler and its library (__func__, __LINE__, _Pragma).
  if (name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) {
    return refused("is reserved for the compiler and its library");
  }
  // A lone "_" gets this far, as name[1] is then the terminating NUL, and so do "_x" and "_1".
  return Result::done();
}

// The form decides which identifiers are compared with the library's names. "time" is refused in
// the direct form, whose array would be time itself, but passes in the indexed form, which
// declares time_bits, time_height and time_width.
Result checkIconName(const std::string &name, Form form) {
  // The plain rule goes first, so the searches below get only identifier characters. A name with a
  // space in it could otherwise match two neighbouring words of a list.
  Result r = checkIconName(name);
  if (!r.ok()) return r;
  // The identifiers the text declares: its two sizes and its array.
  const std::string array = form == Form::Direct ? name : name + "_bits";
  // The array is tried first, so a clash of its name is the one reported if a size's name clashes
  // as well.
  for (const std::string &id : {array, name + "_height", name + "_width"}) {
    if (!among(kLibraryNames, id.c_str())) continue;
    // The array's name never equals NAME_height or NAME_width, so a difference from it is enough
    // to tell a #define.
    const std::string what = id != array            ? "a #define"
                             : form == Form::Direct ? "the direct-colour array"
                                                    : "the indexed array";
    // "main" is kept in the library list so that one search finds it, but no library header
    // declares it, hence its own wording.
    return Result::misused(
        "would name " + what + " " + id +
            (id == "main" ? ", the program's main function" : ", which the C standard library declares"),
        Result::About::Request);
  }
  return Result::done();
}

// The inner call builds C's words and the outer one appends C++'s to them, which gives the order
// the header promises.
std::vector<std::string> iconKeywords() { return wordsOf(kCxxKeywords, wordsOf(kCKeywords)); }

std::vector<std::string> iconLibraryNames() { return wordsOf(kLibraryNames); }

// An empty prefix passes, and so does one that starts with a digit: madeIconName mends the joined
// name, so "48" before "logo" gives icon_48logo.
bool isNamePrefix(const std::string &prefix) {
  for (const char c : prefix) {
    if (!identifierByte(c)) return false;
  }
  return true;
}

// The prefix is joined before any test, so the rules judge the whole name: "int" with the prefix
// "my_" is my_int and needs no mending.
std::string madeIconName(const std::string &path, const std::string &prefix) {
  std::string name = prefix + pathStem(path);
  // Different files can end up with one name, as "a-b" and "a_b" both give a_b. Nothing here tells
  // them apart; manifestTexts refuses such a pair when both are in one manifest.
  for (char &c : name) {
    if (!identifierByte(c)) c = '_';
  }
  // This must follow the replacement, which can itself make a reserved name: "(A)" has become
  // "_A_" and is mended to icon__A_.
  const bool reserved =
      name.size() >= 2 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'));
  // The form is not known here, so a library name is mended even where the indexed form would
  // allow it. That is what lets the result pass checkIconName in either form.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9') || reserved || among(kCKeywords, name.c_str()) ||
      among(kCxxKeywords, name.c_str()) || among(kLibraryNames, name.c_str())) {
    // Once is enough: the name now starts with a lower-case letter, and no word in the lists
    // begins with "icon_". An empty name becomes "icon_" alone.
    name = kMendingPrefix + name;
  }
  // The cut comes last because mending adds five characters: a name of 253 that starts with a
  // digit grows to 258 and is cut to 255. Every byte is ASCII by now, so no character is split,
  // and no listed word is long enough for the cut to produce one.
  if (name.size() > kIconNameMost) name.resize(kIconNameMost);
  return name;
}
