/*
 * Turns a constant table of gestures into Command objects and appends them to the caller's list in
 * table order. Each row yields a Command and a Gesture of its own under the same name. Rows that
 * start the outside program share one first word, quoted at most once before the loop.
 */
#include "BuiltinCommands.hpp"

#include <glib.h>

#include <iterator>
#include <memory>

namespace quorvel::src {

namespace {

struct Row {
    const char* name;
    const char* word;  // the outside program's word, or null for no command line
    const char* prompt;
    int keep;  // ms the prompt is held
    bool quit, hide;
    // Always four points: a row with fewer would be padded with default ones, which
    // add_builtin_commands copies too.
    GesturePoint cells[4];  // column, row
};

const Row kRows[] = {
    {"hide", nullptr, nullptr, 0, false, true, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"exit", nullptr, nullptr, 0, true, false, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
    {"showdesktop", "showdesktop", nullptr, 0, false, true, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
    {"sleep", "sleep", "正在待机...", 2000, false, false, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
    {"shutdown", "shutdown", "正在关机...", 2000, false, false, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}},
};

}  // namespace

std::string program_word(const std::string& path) {
    // An empty path counts as not plain, so it is quoted and still stands as a word. A space also
    // leads to quoting: /opt/my app/x becomes '/opt/my app/x'.
    bool plain = !path.empty() && path.find_first_not_of(
                                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789/._-+:,@%") == std::string::npos;
    if (plain) return path;
    g_autofree char* quoted = g_shell_quote(path.c_str());
    return quoted;
}

void add_builtin_commands(CommandList& list, const std::string& program) {
    const std::string first_word = program_word(program);
    for (const Row& row : kRows) {
        auto command = std::make_shared<Command>();
        command->set_command_name(row.name);
        // Needed even for false, because a new Command quits by default.
        command->set_quit(row.quit);
        command->set_hide(row.hide);
        auto gesture = std::make_shared<Gesture>();
        command->set_gesture(gesture);
        gesture->set_name(row.name);
        if (row.word) {
            command->set_exec((first_word + " " + row.word).c_str());
            command->set_prompt(row.prompt);
            command->set_keep(row.keep);
        }
        gesture->set_points(
            std::make_shared<GesturePointList>(std::begin(row.cells), std::end(row.cells)));
        list.push_back(std::move(command));
    }
}

}  // namespace quorvel::src
