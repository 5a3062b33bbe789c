"""What the game shows, as the Python tests and benchmarks know it: one copy of
each text and glyph they look for, the pauses of the start, and the form of a
word file. A text or a pause changed in the game is changed here once (the C++
tests have theirs in lists.h and whole_run.h)."""

INTRO_FIRST = "Oh...way to go...you just fell through the portal of insanity..."
WELCOME = "Welcome to MORV communication device V1.618!!"
NAME_QUESTION = "Morv: Hello...tell me...do you have a name...or shall I call you Bob?"

# The introduction's pauses in milliseconds, in the order they come, and
# before it the emptying of the tables: 20 ms for each of Memory's 40 rows.
INTRO_PAUSES = (2220, 210, 220, 120, 220, 220, 300, 200, 400)
CLEAR_TABLES_MS = 40 * 20

# The six word files, in the order the game makes them, and their rows.
WORD_FILES = ("memory", "actions", "maggot", "bird", "nord", "verns")
ROWS = {"memory": 40, "actions": 20, "maggot": 20, "bird": 21, "nord": 20, "verns": 20}

# The twenty command words of the default "actions" file, in row order.
COMMAND_WORDS = ("beat", "kick", "slap", "dose", "amputate", "eat", "molest", "levitate", "sing", "fart",
                 "sleep", "smell", "hurl", "remove", "put", "report", "fish", "hunt", "bounce", "stuff")

# The glyphs of bytes 1..31, then of 127; byte 0 is shown as a space, and
# 128..255 are those of the standard code page 437 mapping.
LOW_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DEL_GLYPH = "⌂"


def glyph(b):
    """The character the game shows for byte b."""
    if b == 0:
        return " "
    if b < 32:
        return LOW_GLYPHS[b - 1]
    if b == 127:
        return DEL_GLYPH
    if b < 127:
        return chr(b)
    return bytes([b]).decode("cp437")


def crlf(rows):
    """Rows (bytes) joined as a word file: each row then CR LF."""
    return b"".join(r + b"\r\n" for r in rows)
