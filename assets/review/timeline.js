// Placeholder for the waveform elements; they come with the waveform cards.
