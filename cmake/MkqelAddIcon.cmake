# mkqel_add_icon(<target> <image> [NAME <icon name>] [OUTPUT <file>]
#                [BACKGROUND <RRGGBB>] [PREFIX <p>] [CONST]
#                [COLOURS <N>] [SIZE <W>x<H>|<N>] [KEY <RRGGBB>])
#
# Converts <image>, a BMP or a PNG file, with qeltool convert into <icon
# name>.qel whenever the image or qeltool changes, and puts the file's
# folder on <target>'s include path, so that its code says #include
# "<icon name>.qel". Each target has a folder of its own, mkqel_icons/<target>
# under the target's binary folder; OUTPUT names another file, relative to
# that folder. It may be called from any directory, for a target made in
# another.
#
# Without NAME, the icon name is made from the image's file name by
# qeltool's rule (see _mkqel_made_name below), PREFIX first: folder-pictures.png
# gives folder_pictures, 48x48-logo.png icon_48x48_logo. A NAME given must be
# a C identifier of at most 255 characters, no C or C++ keyword, and not
# reserved (__x, _X); one target cannot have two icons of one name. CONST
# makes the array const unsigned char, so that it stays in read-only data.
# A PNG pixel that is not opaque fails the build, unless BACKGROUND gives
# the colour to put such pixels on, as six hex digits (FFFFFF, or #FFFFFF);
# qeltool words its fixes in these keywords (--fixes cmake).
# COLOURS writes the indexed form with at most N colours, 2 to 256 (qeltool
# convert --colours N): a palette of at most N entries is kept, an image of
# at most N colours gets them exactly, and any other is reduced. SIZE
# scales the image to fit inside W x H pixels (N x N; each 1 to 65535), its
# aspect ratio kept, before BACKGROUND and COLOURS (qeltool convert --size),
# and writes it in direct colour unless COLOURS is given. KEY keeps
# transparency as a key colour (qeltool convert --key): each pixel below
# half alpha becomes that colour, six hex digits (FF00FF, or #FF00FF), for
# the program to skip, and every other is made opaque (on BACKGROUND, where
# given); an opaque pixel of exactly the key's colour is moved beside it,
# and in the indexed form the key is palette entry 0. A failed
# conversion fails the build with qeltool's message, which names
# the image and the reason, and leaves no icon source behind.
#
# mkqel_add_icons(<target> <image>... [PREFIX <p>] [BACKGROUND <RRGGBB>]
#                 [CONST] [MANIFEST <name>] [COLOURS <N>] [SIZE <W>x<H>|<N>]
#                 [KEY <RRGGBB>])
#
# Converts many images in one qeltool call (qeltool convert -o, on all
# cores) into mkqel_icons/<target>/<icon name>.qel, each named by the rule,
# again whenever any of them changes. With MANIFEST, qeltool also writes
# <name>.h, which declares every icon for C and C++, and <name>.c, which
# includes every icon source once; <name>.c is added to the target, so its
# code says #include "<name>.h" wherever it uses an icon. COLOURS, SIZE and
# KEY are as for mkqel_add_icon, for every image; the manifest's table gives
# each icon's key and its palette index (-1 for none).
#
# qeltool is QELTOOL_EXECUTABLE when that is set, else mkqel::qeltool. A
# cross build runs no command it builds: with mkqel built inside it, the
# icons are converted by a qeltool that mkqel builds for the build machine
# (MKQEL_HOST_QELTOOL, with the compiler MKQEL_HOST_CXX), or the call stops
# with a message that asks for QELTOOL_EXECUTABLE.
cmake_minimum_required(VERSION 3.17)

# The lists of the name rule, set where a function needs them: a function
# called from another directory does not see this file's variables.
macro(_mkqel_name_lists)
# C up to C23 and C++ up to C++20: no icon may be named so.
set(_MKQEL_KEYWORDS
  _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 _Decimal64
  _Generic _Imaginary _Noreturn _Static_assert _Thread_local alignas alignof and and_eq asm
  auto bitand bitor bool break case catch char char16_t char32_t char8_t class co_await
  co_return co_yield compl concept const const_cast consteval constexpr constinit continue
  decltype default delete do double dynamic_cast else enum explicit export extern false
  float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
  operator or or_eq private protected public register reinterpret_cast requires restrict
  return short signed sizeof static static_assert static_cast struct switch template this
  thread_local throw true try typedef typeid typename typeof typeof_unqual union unsigned
  using virtual void volatile wchar_t while xor xor_eq)

# main, and the names the C standard library's headers declare or define:
# no direct-colour icon's array (named after the icon alone) may be one,
# and no made name is one. The list is qeltool's (src/qel/names.cpp), which
# a test holds it to.
set(_MKQEL_LIBRARY_NAMES
  main
  assert NDEBUG
  complex imaginary I CMPLX CMPLXF CMPLXL cabs cabsf cabsl cacos cacosf cacosh cacoshf cacoshl
  cacosl carg cargf cargl casin casinf casinh casinhf casinhl casinl catan catanf catanh catanhf
  catanhl catanl ccos ccosf ccosh ccoshf ccoshl ccosl cexp cexpf cexpl cimag cimagf cimagl clog
  clogf clogl conj conjf conjl cpow cpowf cpowl cproj cprojf cprojl creal crealf creall csin csinf
  csinh csinhf csinhl csinl csqrt csqrtf csqrtl ctan ctanf ctanh ctanhf ctanhl ctanl
  isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace isupper isxdigit
  tolower toupper
  errno EDOM EILSEQ ERANGE
  fenv_t fexcept_t FE_ALL_EXCEPT FE_DFL_ENV FE_DIVBYZERO FE_DOWNWARD FE_INEXACT FE_INVALID
  FE_OVERFLOW FE_TONEAREST FE_TOWARDZERO FE_UNDERFLOW FE_UPWARD feclearexcept fegetenv
  fegetexceptflag fegetround feholdexcept feraiseexcept fesetenv fesetexceptflag fesetround
  fetestexcept feupdateenv
  DECIMAL_DIG FLT_EVAL_METHOD FLT_RADIX FLT_ROUNDS FLT_DIG FLT_EPSILON FLT_MANT_DIG FLT_MAX
  FLT_MAX_10_EXP FLT_MAX_EXP FLT_MIN FLT_MIN_10_EXP FLT_MIN_EXP DBL_DIG DBL_EPSILON DBL_MANT_DIG
  DBL_MAX DBL_MAX_10_EXP DBL_MAX_EXP DBL_MIN DBL_MIN_10_EXP DBL_MIN_EXP LDBL_DIG LDBL_EPSILON
  LDBL_MANT_DIG LDBL_MAX LDBL_MAX_10_EXP LDBL_MAX_EXP LDBL_MIN LDBL_MIN_10_EXP LDBL_MIN_EXP
  imaxdiv_t imaxabs imaxdiv strtoimax strtoumax wcstoimax wcstoumax
  CHAR_BIT CHAR_MAX CHAR_MIN SCHAR_MAX SCHAR_MIN UCHAR_MAX SHRT_MAX SHRT_MIN USHRT_MAX INT_MAX
  INT_MIN UINT_MAX LONG_MAX LONG_MIN ULONG_MAX LLONG_MAX LLONG_MIN ULLONG_MAX MB_LEN_MAX
  LC_ALL LC_COLLATE LC_CTYPE LC_MONETARY LC_NUMERIC LC_TIME lconv localeconv setlocale
  HUGE_VAL HUGE_VALF HUGE_VALL INFINITY NAN FP_INFINITE FP_NAN FP_NORMAL FP_SUBNORMAL FP_ZERO
  FP_ILOGB0 FP_ILOGBNAN MATH_ERRNO MATH_ERREXCEPT math_errhandling float_t double_t fpclassify
  isfinite isinf isnan isnormal signbit isgreater isgreaterequal isless islessequal islessgreater
  isunordered acos acosf acosl asin asinf asinl atan atanf atanl atan2 atan2f atan2l cos cosf cosl
  sin sinf sinl tan tanf tanl acosh acoshf acoshl asinh asinhf asinhl atanh atanhf atanhl cosh
  coshf coshl sinh sinhf sinhl tanh tanhf tanhl exp expf expl exp2 exp2f exp2l expm1 expm1f expm1l
  frexp frexpf frexpl ilogb ilogbf ilogbl ldexp ldexpf ldexpl log logf logl log10 log10f log10l
  log1p log1pf log1pl log2 log2f log2l logb logbf logbl modf modff modfl scalbn scalbnf scalbnl
  scalbln scalblnf scalblnl cbrt cbrtf cbrtl fabs fabsf fabsl hypot hypotf hypotl pow powf powl
  sqrt sqrtf sqrtl erf erff erfl erfc erfcf erfcl lgamma lgammaf lgammal tgamma tgammaf tgammal
  ceil ceilf ceill floor floorf floorl nearbyint nearbyintf nearbyintl rint rintf rintl lrint
  lrintf lrintl llrint llrintf llrintl round roundf roundl lround lroundf lroundl llround llroundf
  llroundl trunc truncf truncl fmod fmodf fmodl remainder remainderf remainderl remquo remquof
  remquol copysign copysignf copysignl nan nanf nanl nextafter nextafterf nextafterl nexttoward
  nexttowardf nexttowardl fdim fdimf fdiml fmax fmaxf fmaxl fmin fminf fminl fma fmaf fmal
  jmp_buf setjmp longjmp
  sig_atomic_t SIG_DFL SIG_ERR SIG_IGN SIGABRT SIGFPE SIGILL SIGINT SIGSEGV SIGTERM signal raise
  va_list va_arg va_copy va_end va_start
  ATOMIC_FLAG_INIT ATOMIC_VAR_INIT kill_dependency memory_order memory_order_relaxed
  memory_order_consume memory_order_acquire memory_order_release memory_order_acq_rel
  memory_order_seq_cst atomic_flag atomic_init atomic_thread_fence atomic_signal_fence
  atomic_is_lock_free atomic_store atomic_store_explicit atomic_load atomic_load_explicit
  atomic_exchange atomic_exchange_explicit atomic_compare_exchange_strong
  atomic_compare_exchange_strong_explicit atomic_compare_exchange_weak
  atomic_compare_exchange_weak_explicit atomic_fetch_add atomic_fetch_add_explicit atomic_fetch_sub
  atomic_fetch_sub_explicit atomic_fetch_or atomic_fetch_or_explicit atomic_fetch_xor
  atomic_fetch_xor_explicit atomic_fetch_and atomic_fetch_and_explicit atomic_flag_test_and_set
  atomic_flag_test_and_set_explicit atomic_flag_clear atomic_flag_clear_explicit atomic_bool
  atomic_char atomic_schar atomic_uchar atomic_short atomic_ushort atomic_int atomic_uint
  atomic_long atomic_ulong atomic_llong atomic_ullong atomic_wchar_t atomic_size_t atomic_ptrdiff_t
  atomic_intptr_t atomic_uintptr_t atomic_intmax_t atomic_uintmax_t
  NULL offsetof ptrdiff_t size_t max_align_t nullptr_t unreachable
  int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t int_least8_t int_least16_t
  int_least32_t int_least64_t uint_least8_t uint_least16_t uint_least32_t uint_least64_t
  int_fast8_t int_fast16_t int_fast32_t int_fast64_t uint_fast8_t uint_fast16_t uint_fast32_t
  uint_fast64_t intptr_t uintptr_t intmax_t uintmax_t INT8_MAX INT8_MIN INT16_MAX INT16_MIN
  INT32_MAX INT32_MIN INT64_MAX INT64_MIN UINT8_MAX UINT16_MAX UINT32_MAX UINT64_MAX INTPTR_MAX
  INTPTR_MIN UINTPTR_MAX INTMAX_MAX INTMAX_MIN UINTMAX_MAX PTRDIFF_MAX PTRDIFF_MIN SIG_ATOMIC_MAX
  SIG_ATOMIC_MIN SIZE_MAX WCHAR_MAX WCHAR_MIN WINT_MAX WINT_MIN INT8_C INT16_C INT32_C INT64_C
  UINT8_C UINT16_C UINT32_C UINT64_C INTMAX_C UINTMAX_C
  FILE fpos_t BUFSIZ EOF FILENAME_MAX FOPEN_MAX L_tmpnam SEEK_CUR SEEK_END SEEK_SET TMP_MAX stderr
  stdin stdout remove rename tmpfile tmpnam fclose fflush fopen freopen setbuf setvbuf fprintf
  fscanf printf scanf snprintf sprintf sscanf vfprintf vfscanf vprintf vscanf vsnprintf vsprintf
  vsscanf fgetc fgets fputc fputs getc getchar gets putc putchar puts ungetc fread fwrite fgetpos
  fseek fsetpos ftell rewind clearerr feof ferror perror
  div_t ldiv_t lldiv_t EXIT_FAILURE EXIT_SUCCESS MB_CUR_MAX RAND_MAX atof atoi atol atoll strtod
  strtof strtold strtol strtoll strtoul strtoull rand srand aligned_alloc calloc free malloc
  realloc abort atexit at_quick_exit exit _Exit getenv quick_exit system bsearch qsort abs labs
  llabs div ldiv lldiv mblen mbtowc wctomb mbstowcs wcstombs
  noreturn
  memcpy memmove strcpy strncpy strcat strncat memcmp strcmp strcoll strncmp strxfrm memchr strchr
  strcspn strpbrk strrchr strspn strstr strtok memset strerror strlen
  ONCE_FLAG_INIT TSS_DTOR_ITERATIONS cnd_t thrd_t tss_t mtx_t tss_dtor_t thrd_start_t once_flag
  mtx_plain mtx_recursive mtx_timed thrd_timedout thrd_success thrd_busy thrd_error thrd_nomem
  call_once cnd_broadcast cnd_destroy cnd_init cnd_signal cnd_timedwait cnd_wait mtx_destroy
  mtx_init mtx_lock mtx_timedlock mtx_trylock mtx_unlock thrd_create thrd_current thrd_detach
  thrd_equal thrd_exit thrd_join thrd_sleep thrd_yield tss_create tss_delete tss_get tss_set
  CLOCKS_PER_SEC TIME_UTC clock_t time_t tm timespec clock difftime mktime time timespec_get
  asctime ctime gmtime localtime strftime
  mbstate_t mbrtoc16 c16rtomb mbrtoc32 c32rtomb
  wint_t WEOF fwprintf fwscanf swprintf swscanf vfwprintf vfwscanf vswprintf vswscanf vwprintf
  vwscanf wprintf wscanf fgetwc fgetws fputwc fputws fwide getwc getwchar putwc putwchar ungetwc
  wcstod wcstof wcstold wcstol wcstoll wcstoul wcstoull wcscpy wcsncpy wmemcpy wmemmove wcscat
  wcsncat wcscmp wcscoll wcsncmp wcsxfrm wmemcmp wcschr wcscspn wcspbrk wcsrchr wcsspn wcsstr
  wcstok wmemchr wcslen wmemset wcsftime btowc wctob mbsinit mbrlen mbrtowc wcrtomb mbsrtowcs
  wcsrtombs
  wctrans_t wctype_t iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph iswlower iswprint
  iswpunct iswspace iswupper iswxdigit iswctype wctype towlower towupper towctrans wctrans)

# qeltool's longest name, which a test holds this to.
set(_MKQEL_NAME_MOST 255)
endmacro()

# The rule qeltool holds names to: a C identifier of at most
# _MKQEL_NAME_MOST characters (qeltool's longest, which a test holds it
# to), no keyword, and not reserved for the compiler. Sets <out> to the
# problem, or to nothing.
function(_mkqel_name_problem out name)
  _mkqel_name_lists()
  string(LENGTH "${name}" length)
  set(problem "")
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(problem "is not a C identifier")
  elseif(length GREATER _MKQEL_NAME_MOST)
    set(problem "is longer than ${_MKQEL_NAME_MOST} characters")
  elseif(name IN_LIST _MKQEL_KEYWORDS)
    set(problem "is a C or C++ keyword")
  elseif(name MATCHES "^(__|_[A-Z])")
    set(problem "is reserved for the compiler and its library")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# The name made from a file's name, as qeltool makes it (src/qel/names.h):
#   1. the file's name less its extension, from its last dot (".icon",
#      whose only dot is its first, has none);
#   2. <prefix> before it, and every byte that is no ASCII letter, digit or
#      underscore made an underscore;
#   3. "icon_" before a name that is empty, starts with a digit, is a
#      keyword, is reserved (__x, _X), is main or a name of the C library;
#   4. cut to its first 255 characters.
# tests/data/made_names.txt holds the cases that qeltool's tests and this
# function's are both held to.
function(_mkqel_made_name out file prefix)
  _mkqel_name_lists()
  get_filename_component(file "${file}" NAME)
  string(REGEX REPLACE "^(.+)\\.[^.]*$" "\\1" stem "${file}")
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" name "${prefix}${stem}")
  if(name STREQUAL "" OR name MATCHES "^[0-9]" OR name MATCHES "^(__|_[A-Z])" OR name IN_LIST _MKQEL_KEYWORDS
      OR name IN_LIST _MKQEL_LIBRARY_NAMES)
    set(name "icon_${name}")
  endif()
  string(SUBSTRING "${name}" 0 ${_MKQEL_NAME_MOST} name)
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The qeltool that converts for a target, and what builds it first: sets
# <qeltool> and <builds> in the caller, or stops with why there is none.
macro(_mkqel_find_qeltool caller qeltool builds)
  if(DEFINED QELTOOL_EXECUTABLE AND NOT QELTOOL_EXECUTABLE STREQUAL "")
    set(${qeltool} "${QELTOOL_EXECUTABLE}")
    set(${builds} "")
  elseif(TARGET mkqel::qeltool)
    get_target_property(_mkqel_imported mkqel::qeltool IMPORTED)
    get_property(_mkqel_host_qeltool GLOBAL PROPERTY MKQEL_HOST_QELTOOL)
    if(_mkqel_imported OR NOT CMAKE_CROSSCOMPILING)
      # Installed, or built here for this machine.
      set(${qeltool} "$<TARGET_FILE:mkqel::qeltool>")
      set(${builds} mkqel::qeltool)
    elseif(_mkqel_host_qeltool)
      set(${qeltool} "${_mkqel_host_qeltool}")
      set(${builds} mkqel_host_tools)
    else()
      message(FATAL_ERROR "${caller}: this cross build's qeltool runs only on its target; "
        "set QELTOOL_EXECUTABLE to a qeltool that runs on this machine, or give "
        "MKQEL_HOST_CXX, this machine's C++ compiler, with MKQEL_HOST_QELTOOL on")
    endif()
  else()
    message(FATAL_ERROR "${caller}: no qeltool: mkqel::qeltool is not known here and "
      "QELTOOL_EXECUTABLE is not set")
  endif()
endmacro()

# The BACKGROUND option as qeltool takes it, in <out>, or a stop.
function(_mkqel_background caller out colour)
  _mkqel_colour("${caller}" BACKGROUND FFFFFF "${colour}")
  set(${out} --background "${colour}" PARENT_SCOPE)
endfunction()

# KEY, where given, checked and put in the variable `out` as qeltool's
# option; `caller` names the function in the message.
function(_mkqel_key caller out)
  set(${out} "" PARENT_SCOPE)
  if(DEFINED ARG_KEY)
    _mkqel_colour("${caller}" KEY FF00FF "${ARG_KEY}")
    set(${out} --key "${ARG_KEY}" PARENT_SCOPE)
  endif()
endfunction()

# A colour given to `keyword`, or a stop that shows one such as `example`.
function(_mkqel_colour caller keyword example colour)
  if(NOT colour MATCHES "^#?[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "${caller}: ${keyword} \"${colour}\" is not a colour: "
      "give six hex digits, red, green and blue, such as ${example}")
  endif()
endfunction()

# Takes <name> for one of <target>'s icons, from <image>: one target cannot
# have two icons of one name, whichever call adds them.
function(_mkqel_take_name caller target name image)
  get_property(icons TARGET "${target}" PROPERTY MKQEL_ICONS)
  foreach(icon IN LISTS icons)
    string(REPLACE "|" ";" pair "${icon}")
    list(GET pair 0 taken)
    list(GET pair 1 before)
    if(taken STREQUAL name)
      message(FATAL_ERROR "${caller}: ${target} has two icons named ${name}: "
        "${before} and ${image}; give one of them another NAME")
    endif()
  endforeach()
  set_property(TARGET "${target}" APPEND PROPERTY MKQEL_ICONS "${name}|${image}")
endfunction()

# COLOURS, where given, checked and put in the variable `out` as qeltool's
# option; `caller` names the function in the message.
macro(_mkqel_colours_option caller out)
  set(${out} "")
  if(DEFINED ARG_COLOURS)
    if(NOT ARG_COLOURS MATCHES "^[0-9]+$" OR ARG_COLOURS LESS 2 OR ARG_COLOURS GREATER 256)
      message(FATAL_ERROR "${caller}: COLOURS \"${ARG_COLOURS}\" is not a number of colours from 2 to 256")
    endif()
    set(${out} --colours "${ARG_COLOURS}")
  endif()
endmacro()

# SIZE, where given, checked and put in the variable `out` as qeltool's
# option; `caller` names the function in the message.
macro(_mkqel_size_option caller out)
  set(${out} "")
  if(DEFINED ARG_SIZE)
    set(_mkqel_size_good OFF)
    if(ARG_SIZE MATCHES "^([0-9][0-9]?[0-9]?[0-9]?[0-9]?)(x([0-9][0-9]?[0-9]?[0-9]?[0-9]?))?$")
      set(_mkqel_size_w "${CMAKE_MATCH_1}")
      set(_mkqel_size_h "${CMAKE_MATCH_3}")
      if(_mkqel_size_h STREQUAL "")
        set(_mkqel_size_h "${_mkqel_size_w}")
      endif()
      if(_mkqel_size_w GREATER 0 AND _mkqel_size_w LESS 65536 AND _mkqel_size_h GREATER 0 AND _mkqel_size_h LESS 65536)
        set(_mkqel_size_good ON)
      endif()
    endif()
    if(NOT _mkqel_size_good)
      message(FATAL_ERROR "${caller}: SIZE \"${ARG_SIZE}\" is not a size: give WxH or N, each 1 to 65535")
    endif()
    set(${out} --size "${ARG_SIZE}")
  endif()
endmacro()

function(mkqel_add_icon target)
  # Every argument as given: a path with a semicolon would split into two.
  if(NOT ARGC GREATER 1)
    message(FATAL_ERROR "mkqel_add_icon: give a target and an image")
  endif()
  set(bitmap "${ARGV1}")
  if(bitmap MATCHES ";")
    message(FATAL_ERROR "mkqel_add_icon: the bitmap path \"${bitmap}\" holds a semicolon, "
      "which CMake reads as a list separator; rename the file or its folder")
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 ARG "CONST" "NAME;OUTPUT;BACKGROUND;PREFIX;COLOURS;SIZE;KEY" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mkqel_add_icon: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "mkqel_add_icon: ${ARG_KEYWORDS_MISSING_VALUES} needs a value")
  endif()
  set(options "")
  if(DEFINED ARG_BACKGROUND)
    _mkqel_background(mkqel_add_icon background "${ARG_BACKGROUND}")
    list(APPEND options ${background})
  endif()
  if(ARG_CONST)
    list(APPEND options --const)
  endif()
  if(DEFINED ARG_PREFIX AND NOT ARG_PREFIX MATCHES "^[A-Za-z0-9_]*$")
    message(FATAL_ERROR "mkqel_add_icon: PREFIX \"${ARG_PREFIX}\" is not the start of a C identifier: "
      "give letters, digits and underscores")
  endif()
  if(DEFINED ARG_PREFIX AND DEFINED ARG_NAME)
    message(FATAL_ERROR "mkqel_add_icon: PREFIX begins made names, and NAME is given whole: give one of them")
  endif()
  _mkqel_colours_option(mkqel_add_icon colours)
  list(APPEND options ${colours})
  _mkqel_size_option(mkqel_add_icon size)
  list(APPEND options ${size})
  _mkqel_key(mkqel_add_icon key)
  list(APPEND options ${key})
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "mkqel_add_icon: ${target} is not a target")
  endif()
  _mkqel_find_qeltool(mkqel_add_icon qeltool builds_qeltool)

  get_filename_component(bitmap "${bitmap}" ABSOLUTE)
  get_filename_component(file "${bitmap}" NAME)
  if(DEFINED ARG_NAME)
    set(name "${ARG_NAME}")
    _mkqel_name_problem(problem "${name}")
    if(problem)
      message(FATAL_ERROR "mkqel_add_icon: the icon name \"${name}\" ${problem}")
    endif()
  else()
    _mkqel_made_name(name "${file}" "${ARG_PREFIX}")
  endif()
  _mkqel_take_name(mkqel_add_icon "${target}" "${name}" "${bitmap}")

  get_target_property(binary_dir "${target}" BINARY_DIR)
  set(folder "${binary_dir}/mkqel_icons/${target}")
  if(DEFINED ARG_OUTPUT)
    set(output "${ARG_OUTPUT}")
    if(NOT IS_ABSOLUTE "${output}")
      set(output "${folder}/${output}")
    endif()
  else()
    set(output "${folder}/${name}.qel")
  endif()
  get_filename_component(output "${output}" ABSOLUTE)
  get_filename_component(real_output "${output}" REALPATH)
  get_filename_component(real_bitmap "${bitmap}" REALPATH)
  if(real_output STREQUAL real_bitmap)
    message(FATAL_ERROR "mkqel_add_icon: OUTPUT ${output} is the bitmap itself")
  endif()
  get_filename_component(output_folder "${output}" DIRECTORY)

  # qeltool is built first when it is built here.
  set(depends "${bitmap}" "${qeltool}" ${builds_qeltool})
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
    COMMAND "${qeltool}" convert --fixes cmake ${options} "${bitmap}" "${output}" "${name}"
    DEPENDS ${depends}
    COMMENT "Converting ${file} into ${name}.qel"
    VERBATIM)
  # The conversion runs in this directory, which may not be the target's:
  # a target of its own here, which the target depends on, builds it. Its
  # name is unique: no icon name holds a dot.
  set(step "mkqel_icon.${target}.${name}")
  add_custom_target(${step} DEPENDS "${output}")
  add_dependencies("${target}" ${step})
  target_include_directories("${target}" PRIVATE "${output_folder}")
endfunction()

function(mkqel_add_icons target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "CONST" "PREFIX;BACKGROUND;MANIFEST;COLOURS;SIZE;KEY" "")
  set(images ${ARG_UNPARSED_ARGUMENTS})
  if(NOT images)
    message(FATAL_ERROR "mkqel_add_icons: give a target and at least one image")
  endif()
  if(ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "mkqel_add_icons: ${ARG_KEYWORDS_MISSING_VALUES} needs a value")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "mkqel_add_icons: ${target} is not a target")
  endif()
  set(options "")
  if(DEFINED ARG_PREFIX)
    if(NOT ARG_PREFIX MATCHES "^[A-Za-z0-9_]*$")
      message(FATAL_ERROR "mkqel_add_icons: PREFIX \"${ARG_PREFIX}\" is not the start of a C identifier: "
        "give letters, digits and underscores")
    endif()
    list(APPEND options --prefix "${ARG_PREFIX}")
  endif()
  if(DEFINED ARG_BACKGROUND)
    _mkqel_background(mkqel_add_icons background "${ARG_BACKGROUND}")
    list(APPEND options ${background})
  endif()
  if(ARG_CONST)
    list(APPEND options --const)
  endif()
  _mkqel_colours_option(mkqel_add_icons colours)
  list(APPEND options ${colours})
  _mkqel_size_option(mkqel_add_icons size)
  list(APPEND options ${size})
  _mkqel_key(mkqel_add_icons key)
  list(APPEND options ${key})
  _mkqel_find_qeltool(mkqel_add_icons qeltool builds_qeltool)

  get_target_property(binary_dir "${target}" BINARY_DIR)
  set(folder "${binary_dir}/mkqel_icons/${target}")
  set(absolute "")
  set(outputs "")
  set(names "")
  foreach(image IN LISTS images)
    get_filename_component(image "${image}" ABSOLUTE)
    get_filename_component(file "${image}" NAME)
    _mkqel_made_name(name "${file}" "${ARG_PREFIX}")
    _mkqel_take_name(mkqel_add_icons "${target}" "${name}" "${image}")
    # qeltool writes DIR/<stem>.qel, named by the rule from that.
    string(REGEX REPLACE "^(.+)\\.[^.]*$" "\\1" stem "${file}")
    list(APPEND absolute "${image}")
    list(APPEND outputs "${folder}/${stem}.qel")
    list(APPEND names "${name}")
  endforeach()
  set(manifest "")
  set(manifest_files "")
  if(DEFINED ARG_MANIFEST)
    _mkqel_name_problem(problem "${ARG_MANIFEST}")
    if(problem)
      message(FATAL_ERROR "mkqel_add_icons: the manifest name \"${ARG_MANIFEST}\" ${problem}")
    endif()
    set(manifest --manifest "${ARG_MANIFEST}")
    set(manifest_files "${folder}/${ARG_MANIFEST}.h" "${folder}/${ARG_MANIFEST}.c")
  endif()
  list(GET names 0 first)
  list(LENGTH names count)
  add_custom_command(OUTPUT ${outputs} ${manifest_files}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${qeltool}" convert --fixes cmake ${options} -o "${folder}" ${manifest} -- ${absolute}
    DEPENDS ${absolute} "${qeltool}" ${builds_qeltool}
    COMMENT "Converting ${count} images into icon sources for ${target}"
    VERBATIM)
  set(step "mkqel_icons.${target}.${first}")
  add_custom_target(${step} DEPENDS ${outputs} ${manifest_files})
  add_dependencies("${target}" ${step})
  target_include_directories("${target}" PRIVATE "${folder}")
  if(DEFINED ARG_MANIFEST)
    set(source "${folder}/${ARG_MANIFEST}.c")
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    get_target_property(target_dir "${target}" SOURCE_DIR)
    if(target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      set(where "")
    elseif(CMAKE_VERSION VERSION_LESS 3.18)
      message(FATAL_ERROR "mkqel_add_icons: MANIFEST adds a source to ${target}, which CMake before 3.18 "
        "does only from the directory that made it; call mkqel_add_icons there")
    else()
      # Made by the step above, in this directory: the target's directory
      # is told so.
      set(where TARGET_DIRECTORY "${target}")
    endif()
    set_source_files_properties("${source}" ${where} PROPERTIES GENERATED ON)
    if(NOT "C" IN_LIST languages)
      # The manifest's source is C that C++ compiles the same.
      set_source_files_properties("${source}" ${where} PROPERTIES LANGUAGE CXX)
    endif()
    target_sources("${target}" PRIVATE "${source}")
  endif()
endfunction()
