// The windows' library; its sources live in the ui/ folders.
