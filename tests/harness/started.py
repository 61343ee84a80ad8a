"""What a test starts for its time: started on entering, closed on leaving,
and closed again when starting fails half-way, so nothing is left running."""


class Started:
    """A context manager over _start() and close(), which a subclass defines;
    close() must do what is needed whatever _start() got to."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()
