// The engine sound mixer.
