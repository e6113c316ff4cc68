"""The demo's progress lines that count the folder's tracks on their way:
imported by the source, sent to the master, held by the master, held by
the client's replica."""


class Progress:
    """Says a count of one kind only when it is higher than every count of
    that kind said before: a count read again, or read lower for a moment,
    says nothing new. Zero is never said (the master's database reads 0
    until the source's sending ends: the master writes the library then,
    in one go)."""

    def __init__(self, say):
        self.say = say
        self.highest = {}  # kind -> the highest count said

    def count(self, kind, value, text):
        if value <= self.highest.get(kind, 0):
            return False
        self.highest[kind] = value
        self.say(text)
        return True
