-- triplet-lsp under Neovim's own client, started by the setup the editors'
-- guide gives: open a source, wait for the diagnostics, ask for a hover and
-- for formatting, and check what came back. Ends Neovim with 0 when all
-- holds, 1 otherwise.
--
--   PATH=dir/of/triplet-lsp:$PATH TRIPLET=path/to/triplet TRIPLET_SCRATCH=dir \
--     TRIPLET_EDITORS_GUIDE=docs/editors.md \
--     nvim --headless -u NONE -i NONE -n -c 'luafile neovim_client.lua'
local failures = {}
local function expect(what, got, want)
  if vim.inspect(got) ~= vim.inspect(want) then
    table.insert(failures, what .. ": got " .. vim.inspect(got) .. ", want " .. vim.inspect(want))
  end
end

-- An error on the way is a failure too: it ends Neovim rather than leaving it waiting.
local function run()
  local scratch = os.getenv("TRIPLET_SCRATCH")
  local source = scratch .. "/demo.src"
  -- A lone LF in the second line: the editor's lines and the translator's differ from there on.
  local file = assert(io.open(source, "wb"))
  local text = "demo 1\r\nx\nadd 300\r\nADD 5 #7\r\n"
  file:write(text)
  file:close()

  -- The code file triplet writes for a source file.
  local function code_of(path)
    local code = path .. ".code"
    os.remove(code)
    assert(os.execute("'" .. os.getenv("TRIPLET") .. "' '" .. path .. "' '" .. code .. "'"))
    local handle = assert(io.open(code, "rb"))
    local bytes = handle:read("*a")
    handle:close()
    return bytes
  end
  local original_code = code_of(source)

  -- The setup as docs/editors.md gives it, its first Lua block word for word:
  -- it starts triplet-lsp from the PATH when a source is opened.
  local guide = assert(io.open(os.getenv("TRIPLET_EDITORS_GUIDE"), "rb")):read("*a")
  local setup = assert(guide:match("\n```lua\n(.-)\n```\n"), "docs/editors.md has no Lua block")
  assert(loadstring(setup, "docs/editors.md"))()

  vim.cmd("edit " .. source)
  local buffer = vim.api.nvim_get_current_buf()
  local client
  vim.wait(10000, function()
    client = ({ next(vim.lsp.buf_get_clients(buffer)) })[2]
    return client ~= nil
  end, 20)
  assert(client, "no client was attached to the source's buffer")

  local arrived = vim.wait(10000, function() return #vim.diagnostic.get(buffer) >= 4 end, 20)
  expect("the diagnostics arrived", arrived, true)
  local found = {}
  for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
    table.insert(found, { diagnostic.lnum, diagnostic.col, diagnostic.code })
  end
  table.sort(found, function(a, b)
    if a[1] ~= b[1] then return a[1] < b[1] end
    return a[2] < b[2]
  end)
  expect("the diagnostics, on the editor's lines", found, {
    { 1, 0, "unknown-mnemonic" }, { 1, 1, "lone-lf" }, { 2, 4, "operand-overflow" }, { 3, 0, "unknown-mnemonic" },
  })

  local hover = client.request_sync("textDocument/hover", {
    textDocument = { uri = vim.uri_from_bufnr(buffer) }, position = { line = 3, character = 1 },
  }, 5000, buffer)
  expect("the hover", hover and hover.result and hover.result.contents.value,
    "record 03 06 08 at code offset 0x0000000b; carried in: operation code 1, operands 44 and 0; leaves operation code 2")

  local formatted = client.request_sync("textDocument/formatting", {
    textDocument = { uri = vim.uri_from_bufnr(buffer) }, options = { tabSize = 8, insertSpaces = true },
  }, 5000, buffer)
  vim.lsp.util.apply_text_edits(formatted.result, buffer, client.offset_encoding)
  -- Each line's end is as it was: the buffer keeps the CRs of a file with a lone LF.
  expect("the formatted lines", vim.api.nvim_buf_get_lines(buffer, 0, -1, false), { "demo 1\r", "add 44\r", "sub 5 #7\r" })
  vim.cmd("write")
  expect("the formatted file's code file", code_of(source) == original_code, true)

  -- A second source of the folder, and every buffer read again: one server still.
  local other = scratch .. "/other.src"
  local handle = assert(io.open(other, "wb"))
  handle:write("h\r\nadd 1 2\r\n")
  handle:close()
  vim.cmd("edit " .. other)
  vim.cmd("bufdo edit!")
  local attached = vim.wait(10000, function() return next(vim.lsp.buf_get_clients(0)) ~= nil end, 20)
  expect("the second source attached", attached, true)
  expect("one server for the folder's sources", #vim.lsp.get_active_clients(), 1)

  -- A new source is written as DOS text.
  local new_source = scratch .. "/new.src"
  os.remove(new_source)
  vim.cmd("edit " .. new_source)
  vim.api.nvim_buf_set_lines(0, 0, -1, false, { "h", "add 1 2" })
  vim.cmd("write")
  local written = assert(io.open(new_source, "rb"))
  expect("a new source's line ends", written:read("*a"), "h\r\nadd 1 2\r\n")
  written:close()

  -- Without the server on PATH: said once, and the source opens all the same.
  local said = {}
  vim.notify = function(message) table.insert(said, message) end
  vim.env.PATH = "/nonexistent"
  vim.cmd("edit " .. scratch .. "/third.src")
  vim.cmd("edit " .. scratch .. "/fourth.src")
  expect("a missing server said once", #said, 1)
  expect("what it says", said[1] and said[1]:match("^triplet%-lsp is not on PATH") ~= nil, true)

  client.stop()
end
local ran, error_message = xpcall(run, debug.traceback)
if not ran then table.insert(failures, error_message) end
for _, failure in ipairs(failures) do io.stderr:write(failure .. "\n") end
io.stderr:write((#failures == 0 and "passed" or "FAILED") .. ": triplet-lsp under Neovim's client\n")
vim.cmd(#failures == 0 and "qall!" or "cquit 1")
