#include "tools/LevelScriptWriter.h"

#include "script/OstrelExport.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelVirtualMachine.h"
#include "tools/OstrelWriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// The native's argument block in the caller's frame.
const int kLevelScriptBlock = 8;

struct SLevelScriptToken {
  std::string text;
  bool bQuoted;
};

// How one argument word is made.
struct SLevelScriptWord {
  enum EKind { eNumber, eString, eActor, eGlobal, eKept, eMember, eObject } eKind;
  int nOffset;            // in the argument block
  uint32_t nValue;        // eNumber: the stored word; eString: the string's index; eObject: its
                          // offset in the program's object space
  std::string szActor;    // eActor: the actor's declaration; eGlobal: the global's
};

struct SLevelScriptCall {
  std::string szNative;
  std::vector<SLevelScriptWord> vecWords;
};

// The line's arguments: quoted texts (without their quotes) and blank-separated words.
bool levelScriptTokens(const std::string& text, std::vector<SLevelScriptToken>& tokens) {
  size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(" \t\r", at);
    if (at == std::string::npos) return true;
    if (text[at] == '"') {
      const size_t closing = text.find('"', at + 1);
      if (closing == std::string::npos) return false;
      tokens.push_back({text.substr(at + 1, closing - at - 1), true});
      at = closing + 1;
    } else {
      const size_t end = text.find_first_of(" \t\r\"", at);
      tokens.push_back({text.substr(at, end - at), false});
      at = end;
    }
  }
}

// The types of a native key's block after its return slot, in order: for a method the
// object's reference type first, then the parameters. The return type in result.
bool levelScriptKeyTypes(const std::string& key, std::string& result, std::vector<std::string>& types) {
  const size_t blank = key.find(' ');
  if (blank == std::string::npos) return false;
  result = key.substr(0, blank);
  const size_t brace = key.find('{');
  size_t open = key.find('(');
  if (brace != std::string::npos && brace < open) {
    const size_t closeBrace = key.find('}', brace);
    if (closeBrace == std::string::npos) return false;
    types.push_back(key.substr(brace + 1, closeBrace - brace - 1));
    open = key.find('(', closeBrace);
  }
  if (open == std::string::npos || key.back() != ')') return false;
  int depth = 0;
  std::string type;
  for (size_t i = open + 1; i + 1 < key.size(); ++i) {
    const char c = key[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      types.push_back(type);
      type.clear();
    } else if (c != ' ') {
      type += c;
    }
  }
  if (!type.empty()) types.push_back(type);
  return depth == 0;
}

bool levelScriptNumber(const std::string& word, bool bFloat, uint32_t& stored) {
  char* end = nullptr;
  if (bFloat) {
    const float value = std::strtof(word.c_str(), &end);
    std::memcpy(&stored, &value, sizeof stored);
  } else {
    stored = static_cast<uint32_t>(std::strtol(word.c_str(), &end, 10));
  }
  return !word.empty() && end != nullptr && *end == '\0';
}

// One call line: its words, by the native's block. False with the reason.
bool levelScriptCall(const std::string& native, const std::vector<SLevelScriptToken>& tokens, bool bActorFirst,
                     LevelScriptNativeCheck knowsNative, std::vector<std::string>& strings, SLevelScriptCall& call,
                     std::string& error) {
  std::string result;
  std::vector<std::string> types;
  if (!levelScriptKeyTypes(native, result, types)) {
    error = "\"" + native + "\" is no native key";
    return false;
  }
  // The game would refuse the program when it loads, naming a line of the program rather
  // than of the description.
  if (knowsNative && !knowsNative(native)) {
    error = "\"" + native + "\" is no native the game exports";
    return false;
  }
  if (bActorFirst && (tokens.empty() || !tokens[0].bQuoted || types.empty() || types[0][0] != '@')) {
    error = "callactor needs a native whose first argument is an object and the actor in quotes";
    return false;
  }
  call.szNative = native;
  int offset = result == "void" ? 0 : result == "Vector" ? 12 : 4;
  size_t next = 0;  // the next token
  for (const std::string& type : types) {
    const bool bLeft = next < tokens.size();
    // "_" takes the word the previous call returned, for any one-word parameter.
    const bool bKeptWord = bLeft && !tokens[next].bQuoted && tokens[next].text == "_" && type != "Vector";
    if (bKeptWord && type[0] != '@' && type[0] != '(') {
      call.vecWords.push_back({SLevelScriptWord::eKept, offset, 0, ""});
      ++next;
      offset += 4;
    } else if (type == "string" || type == "String") {
      if (bLeft && !tokens[next].bQuoted) break;
      uint32_t index = 0;
      if (bLeft) {
        strings.push_back(tokens[next++].text);
        index = static_cast<uint32_t>(strings.size() - 1);
        call.vecWords.push_back({SLevelScriptWord::eString, offset, index, ""});
      } else {
        call.vecWords.push_back({SLevelScriptWord::eNumber, offset, 0, ""});
      }
      offset += 4;
    } else if (type[0] == '@') {
      const bool bKept = bLeft && !tokens[next].bQuoted && tokens[next].text == "_";
      if (bLeft && !tokens[next].bQuoted && !bKept) break;
      if (bKept) {
        call.vecWords.push_back({SLevelScriptWord::eKept, offset, 0, ""});
        ++next;
      } else if (bLeft && tokens[next].text[0] == '@') {
        call.vecWords.push_back({SLevelScriptWord::eGlobal, offset, 0, tokens[next++].text});
      } else if (bLeft) call.vecWords.push_back({SLevelScriptWord::eActor, offset, 0, tokens[next++].text});
      else call.vecWords.push_back({SLevelScriptWord::eNumber, offset, 0, ""});
      offset += 4;
    } else if (type[0] == '(') {
      if (bLeft) {
        error = "a function argument (" + type + ") cannot be written";
        return false;
      }
      call.vecWords.push_back({SLevelScriptWord::eNumber, offset, 0, ""});
      offset += 4;
    } else {
      const bool bVector = type == "Vector";
      const bool bFloat = bVector || type == "float";
      const bool bGiven = bLeft;
      for (int component = 0; component < (bVector ? 3 : 1); ++component) {
        uint32_t stored = 0;
        if (bGiven && next < tokens.size()) {
          const std::string& word = tokens[next].text;
          bool bRead = !tokens[next].bQuoted;
          if (bRead && type == "bool" && (word == "true" || word == "false")) stored = word == "true" ? 1 : 0;
          else if (bRead) bRead = levelScriptNumber(word, bFloat, stored);
          if (!bRead) {
            error = "\"" + word + "\" is no " + type + " value";
            return false;
          }
          if (type == "bool") stored = stored != 0;
          ++next;
        } else if (bGiven) {
          error = "a Vector takes three numbers";
          return false;
        }
        call.vecWords.push_back({SLevelScriptWord::eNumber, offset, stored, ""});
        offset += 4;
      }
    }
  }
  if (next < tokens.size()) {
    error = "the arguments do not fit \"" + native + "\" (\"" + tokens[next].text + "\" is left over or of the wrong kind)";
    return false;
  }
  return true;
}

}  // namespace

bool levelScriptNativeExported(const std::string& key) {
  const OstrelExport* found = OstrelVirtualMachine::findExport(key.c_str());
  return found && found->kind == OstrelExport::eKindNative;
}

bool writeLevelScript(const std::string& programName, const std::string& description, std::string& program,
                      std::string& error, LevelScriptNativeCheck knowsNative) {
  std::vector<std::pair<std::string, std::vector<SLevelScriptCall>>> functions;
  std::vector<std::string> strings;
  // The objects' space follows the strings' words in the program's data.
  uint32_t objectBytes = 0;
  std::istringstream in(description);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A "#" outside quotes starts a comment; inside, it belongs to the text.
    bool bQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') bQuoted = !bQuoted;
      if (line[i] == '#' && !bQuoted) {
        line.erase(i);
        break;
      }
    }
    std::istringstream words(line);
    std::string keyword, rest;
    if (!(words >> keyword)) continue;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(" \t"));
    const std::string where = "line " + std::to_string(number) + ": ";
    if (keyword == "function" && !rest.empty()) {
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.pop_back();
      functions.push_back({rest, {}});
      continue;
    }
    if (keyword == "object" && !functions.empty()) {
      std::vector<SLevelScriptToken> tokens;
      uint32_t bytes = 0;
      const bool bRead = levelScriptTokens(rest, tokens) && tokens.size() == 1 && !tokens[0].bQuoted &&
                         levelScriptNumber(tokens[0].text, false, bytes) && bytes > 0 && bytes <= 0x8000u;
      if (!bRead) {
        error = where + "expected \"object <bytes>\" (1 to 32768)";
        return false;
      }
      SLevelScriptCall call;
      call.vecWords.push_back({SLevelScriptWord::eObject, 0, objectBytes, ""});
      objectBytes += (bytes + 3u) & ~3u;
      functions.back().second.push_back(call);
      continue;
    }
    if (keyword == "member" && !functions.empty()) {
      std::vector<SLevelScriptToken> tokens;
      uint32_t offset = 0, value = 0;
      const bool bTokens = levelScriptTokens(rest, tokens) && tokens.size() == 2 && !tokens[0].bQuoted;
      // A number with a decimal point is a float.
      const bool bFloat = bTokens && tokens[1].text.find('.') != std::string::npos;
      const bool bRead = bTokens && levelScriptNumber(tokens[0].text, false, offset) && offset < 0x8000u &&
                         offset % 4 == 0 && (tokens[1].bQuoted || levelScriptNumber(tokens[1].text, bFloat, value));
      if (!bRead) {
        error = where + "expected \"member <offset> <integer, float or \\\"<class> <actor>\\\">\"";
        return false;
      }
      SLevelScriptCall call;
      call.vecWords.push_back({SLevelScriptWord::eMember, static_cast<int>(offset), value,
                               tokens[1].bQuoted ? tokens[1].text : ""});
      functions.back().second.push_back(call);
      continue;
    }
    if ((keyword != "call" && keyword != "callactor") || functions.empty()) {
      error = where + "expected \"function <prototype>\", \"call <native key> <argument>...\" or "
                      "\"callactor <native key> \\\"<class> <actor>\\\" <argument>...\"";
      return false;
    }
    // The key ends at its last closing parenthesis.
    size_t end = rest.find('(');
    for (int depth = 0; end != std::string::npos && end < rest.size(); ++end) {
      if (rest[end] == '(') ++depth;
      if (rest[end] == ')' && --depth == 0) break;
    }
    if (end == std::string::npos || end >= rest.size()) {
      error = where + "no native key in \"" + rest + "\"";
      return false;
    }
    std::vector<SLevelScriptToken> tokens;
    if (!levelScriptTokens(rest.substr(end + 1), tokens)) {
      error = where + "a quote is not closed";
      return false;
    }
    SLevelScriptCall call;
    std::string reason;
    if (!levelScriptCall(rest.substr(0, end + 1), tokens, keyword == "callactor", knowsNative, strings, call, reason)) {
      error = where + reason;
      return false;
    }
    functions.back().second.push_back(call);
  }

  COstrelWriter writer;
  const int objectsAt = 4 * static_cast<int>(strings.size());
  writer.setDataSize(objectsAt + static_cast<int>(objectBytes));
  for (const std::string& text : strings) writer.addString(text);
  std::vector<std::pair<int, int>> dataWords;
  for (const auto& function : functions) {
    const int address = writer.here();
    for (const SLevelScriptCall& call : function.second) {
      if (call.szNative.empty() && call.vecWords[0].eKind == SLevelScriptWord::eObject) {
        // An object line: the object's address becomes the word the next lines keep.
        const int move = writer.emit(eOpMOV, ostrelFrame16(kLevelScriptBlock),
                                     ostrelImm32(objectsAt + static_cast<int32_t>(call.vecWords[0].nValue)));
        dataWords.push_back({move + 2, 32});
        continue;
      }
      if (call.szNative.empty()) {
        // A member line: one word stored through the object the block's first word names.
        const SLevelScriptWord& word = call.vecWords[0];
        const SOstrelOperand member = ostrelPtrMember16(kLevelScriptBlock, word.nOffset);
        const int move = writer.emit(eOpMOV, member, ostrelImm32(static_cast<int32_t>(word.nValue)));
        if (!word.szActor.empty()) writer.addFixup('D', word.szActor, {{move + 3, 32}});
        continue;
      }
      // Every word of the block is written, so none keeps what an earlier call left there,
      // except a kept object ("_"), which is the word the previous call returned: copied
      // first into a slot of its own, before the first word is written.
      for (const SLevelScriptWord& word : call.vecWords)
        if (word.eKind == SLevelScriptWord::eKept && word.nOffset != 0)
          writer.emit(eOpMOV, ostrelFrame16(kLevelScriptBlock + word.nOffset), ostrelFrame16(kLevelScriptBlock));
      for (const SLevelScriptWord& word : call.vecWords) {
        if (word.eKind == SLevelScriptWord::eKept) continue;
        const SOstrelOperand slot = ostrelFrame16(kLevelScriptBlock + word.nOffset);
        if (word.eKind == SLevelScriptWord::eString) {
          // The string's handle is the program data's word for it.
          const int move = writer.emit(eOpMOV, slot, ostrelAbs32(4 * word.nValue));
          dataWords.push_back({move + 2, 32});
        } else if (word.eKind == SLevelScriptWord::eGlobal) {
          // An object global (the game camera, say) holds the object's reference: the word
          // is read from the global's address, fixed up when the level loads.
          const int move = writer.emit(eOpMOV, slot, ostrelAbs32(0));
          writer.addFixup('D', word.szActor, {{move + 2, 32}});
        } else if (word.eKind == SLevelScriptWord::eActor) {
          // The actor's reference is its exported global's address, fixed up when the
          // level loads.
          const int move = writer.emit(eOpMOV, slot, ostrelImm32(0));
          writer.addFixup('D', word.szActor, {{move + 2, 32}});
        } else {
          writer.emit(eOpMOV, slot, ostrelImm32(static_cast<int32_t>(word.nValue)));
        }
      }
      const int native = writer.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(kLevelScriptBlock));
      writer.addFixup('N', call.szNative, {{native + 1, 32}});
    }
    writer.emit(eOpRET);
    writer.addExport('C', static_cast<uint32_t>(address), function.first);
  }
  if (!dataWords.empty()) writer.addFixup('D', "__" + programName + "_data", dataWords);
  writer.addInitFunction(programName);
  program = writer.text();
  return true;
}
