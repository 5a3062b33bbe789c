"""The input generator of the scripted measurements: a 32-bit linear
congruential sequence of our own, so that the input is the same everywhere and
never depends on Python's random module."""


class Lcg:
    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def below(self, n):
        self.x = (self.x * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.x >> 8) % n

    def pick(self, seq):
        return seq[self.below(len(seq))]
