// Replaced by the window's first source file.
