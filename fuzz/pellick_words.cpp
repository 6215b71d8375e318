// The dialog tool's reading of its arguments, fed any bytes as a command line (words split at
// zero bytes, which no argument can hold): the split into toolkit options and KIND, the
// dialog's words, the message box's name tables, the leading-number rules and the answers
// printed for numbers and responses. Everything here runs without a display; each result is
// held against a reading of its own or against the C library.
#define PELLICK_NO_MAIN
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#include "../pellick/pellick.cpp"
#pragma clang diagnostic pop

#include <locale.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

// The spaces g_ascii_strtoll and the number rule skip: the C locale's isspace.
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal integer, held to int's range.
int expected_integer(const char* text) {
    while (space(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    long long value = 0;
    for (; digit(*text); ++text) value = std::min<long long>(value * 10 + (*text - '0'), 1LL << 40);
    if (negative) value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The longest leading decimal number, or "" when the text starts with none.
std::string leading_number(const char* text) {
    while (space(*text)) ++text;
    const char* end = text;
    if (*end == '+' || *end == '-') ++end;
    size_t whole = 0, fraction = 0;
    while (digit(end[whole])) ++whole;
    end += whole;
    if (*end == '.')
        while (digit(end[1 + fraction])) ++fraction;
    if (whole + fraction == 0) return "";
    if (*end == '.') end += 1 + fraction;
    if (*end == 'e' || *end == 'E') {
        size_t at = 1;
        if (end[at] == '+' || end[at] == '-') ++at;
        if (digit(end[at])) {
            while (digit(end[at])) ++at;
            end += at;
        }
    }
    return std::string(text, end);
}

double expected_number(const char* text) {
    const std::string number = leading_number(text);
    if (number.empty()) return 0.0;
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(number.c_str(), nullptr, c_locale);
}

// What the tool wrote on stdout while fn ran.
int answer_pipe[2] = {-1, -1};
template <typename Fn>
std::string printed(Fn fn) {
    std::fflush(stdout);
    dup2(answer_pipe[1], 1);
    fn();
    std::fflush(stdout);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(answer_pipe[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

void check_word(const char* word) {
    const int integer = read_integer(word);
    if (integer != expected_integer(word))
        fuzz::fail("read_integer(\"%s\") is %d, not %d", word, integer, expected_integer(word));

    // A name of the table, long or short, or else the word's number.
    for (auto [table, lookup_of] :
         {std::pair{std::vector<Name>(std::begin(message_types), std::end(message_types)),
                    &get_messagetype},
          std::pair{std::vector<Name>(std::begin(buttons_types), std::end(buttons_types)),
                    &get_buttonstype}}) {
        int expected = integer;
        for (const Name& row : table)
            if (std::string(word) == row.name || std::string(word) == row.short_name)
                expected = row.code;
        if (lookup_of(word) != expected)
            fuzz::fail("the name \"%s\" reads as %d, not %d", word, lookup_of(word), expected);
    }

    const std::string response = get_responsetype(integer);
    static const std::pair<int, const char*> kResponses[] = {
        {GTK_RESPONSE_NO, "no"},         {GTK_RESPONSE_YES, "yes"}, {GTK_RESPONSE_CLOSE, "close"},
        {GTK_RESPONSE_CANCEL, "cancel"}, {GTK_RESPONSE_OK, "ok"},   {GTK_RESPONSE_NONE, "none"}};
    std::string expected_response = std::to_string(integer);
    for (auto [code, name] : kResponses)
        if (code == integer) expected_response = name;
    if (response != expected_response)
        fuzz::fail("response %d printed as \"%s\"", integer, response.c_str());

    const double number = read_number(word);
    const double expected = expected_number(word);
    if (std::isnan(number) || std::memcmp(&number, &expected, sizeof number) != 0)
        fuzz::fail("read_number(\"%s\") is %.17g, not %.17g", word, number, expected);

    // The answer of a spin button with that value: "%f" in the C format, one line.
    char reference[400];
    std::snprintf(reference, sizeof reference, "%f\n", number);
    const std::string answer = printed([&] { print_number(number); });
    if (answer != reference)
        fuzz::fail("%.17g printed as \"%s\", not \"%s\"", number, answer.c_str(), reference);

    const int digits = spin_digits(number);
    if (digits < 0 || digits > 20 || (std::fabs(number) >= 1.0 && digits != 0))
        fuzz::fail("a step of %.17g shows %d decimals", number, digits);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::report_fd();
    if (pipe2(answer_pipe, O_CLOEXEC | O_NONBLOCK) != 0) fuzz::fail("no pipe");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The program name, then each word; a zero byte ends a word.
    std::vector<std::string> words{"pellick"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    if (!word.empty() || size == 0) words.push_back(word);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = int(words.size());

    // Every word before KIND is an option or the value of one; KIND is no option.
    const int kind = find_kind(argc, argv.data());
    if (kind < 1 || kind > argc) fuzz::fail("KIND at %d of %d words", kind, argc);
    if (kind < argc && argv[kind][0] == '-') fuzz::fail("KIND \"%s\" is an option", argv[kind]);
    int i = 1;
    for (; i < kind; i += takes_next_word(argv[i]) ? 2 : 1)
        if (argv[i][0] != '-') fuzz::fail("\"%s\" before KIND is no option", argv[i]);
    if (i != kind && !(kind == argc && i == argc + 1))
        fuzz::fail("KIND at %d, but the options end at %d", kind, i);

    // The dialog's words: KIND at 1, and "" past the end.
    const Words dialog(argv.data(), kind, argc);
    if (dialog.argc() != argc - kind + 1) fuzz::fail("%d dialog words", dialog.argc());
    for (int at = -2; at < dialog.argc() + 3; ++at) {
        const char* expected = at >= 1 && at < dialog.argc() ? argv[kind + at - 1] : "";
        if (std::strcmp(dialog.at(at), expected) != 0)
            fuzz::fail("dialog word %d is \"%s\", not \"%s\"", at, dialog.at(at), expected);
    }

    for (int w = 1; w < argc; ++w) check_word(argv[w]);
    return 0;
}
