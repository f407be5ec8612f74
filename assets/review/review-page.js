// Placeholder page script; status polling and card behaviour come with the review pages.
