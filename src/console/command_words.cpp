// Mapping the drive-letter words of a command to file-system paths.
#include "console/command_words.h"

#include <unistd.h>

namespace qx {

std::string shell_word(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string map_drive_words(std::string_view command, const EnvLookup& env) {
  std::string out;
  std::size_t i = 0;
  while (i < command.size()) {
    if (command[i] == ' ') {
      out += ' ';
      ++i;
      continue;
    }
    std::size_t end = command.find(' ', i);
    if (end == std::string_view::npos) end = command.size();
    std::string_view word = command.substr(i, end - i);
    i = end;
    if (map_drive(word, env).root.empty()) {
      out += word;
      continue;
    }
    // An existing file by its real name; else the path a new file gets.
    std::string host = resolve_existing(word, env);
    if (host.empty() || ::access(host.c_str(), F_OK) != 0) host = resolve_for_create(word, env);
    out += shell_word(host);
  }
  return out;
}

}  // namespace qx
