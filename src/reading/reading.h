// Line reading: what happens to every analysed line. Recognition of a name,
// learning of words and lines, the control words, Ed's babble, the replies to
// trailing punctuation and the slash commands.
#pragma once

#include "words/state.h"

namespace morv {

// Line analysis and learning.
void AnalyseLine(Device& d);
void SplitAndLearn(Device& d);
void ControlWords(Device& d);
void EdBabble(Device& d);
void RepeatTally(Device& d);

// Punctuation replies.
void PunctuationReplies(Device& d);
void QuestionReply(Device& d);

// Slash commands and their dialogues: only a line that begins with "/" has any.
void SlashCommandLine(Device& d);
inline void SlashCommands(Device& d) {
  if (d.st.input_line.At1(1) == '/') SlashCommandLine(d);
}

}  // namespace morv
