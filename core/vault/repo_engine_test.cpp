// replaced by the real-engine lifecycle tests
