This file sits where a catalogue belongs, but it is plain text.
