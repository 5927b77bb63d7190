"""The QuickBase service emulator used by Tolvex's tests: an HTTPS server that
answers the classic XML API from an account held in memory."""
