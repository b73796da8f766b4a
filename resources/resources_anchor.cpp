// Holds the built-in resources; nothing to call.
