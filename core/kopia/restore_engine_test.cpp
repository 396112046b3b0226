// Placeholder replaced by the real-engine restore tests.
