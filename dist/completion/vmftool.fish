# fish completion for vmftool, the frame compiler's companion.

# Folders, and files whose extension (any case) is one of the arguments, among the names that
# begin with the token being completed.
function __vimox_files
    set -l token (commandline -ct)
    for name in (__fish_complete_path $token | string replace -r '\t.*' '')
        if test -d $name; or string match -qri -- '\.('(string join '|' $argv)')$' $name
            echo $name
        end
    end
end

set -l __vmftool_commands check dump xml photo schema render

function __vmftool_operands
    # The operands given so far after the command, options aside.
    set -l words (commandline -opc)
    set -l n 0
    for word in $words[3..-1]
        string match -q -- '-*' $word; or set n (math $n + 1)
    end
    echo $n
end

complete -c vmftool -f
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -a check -d 'Check definitions'
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -a dump -d 'Decode a frame file'
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -a xml -d 'Give the definition back'
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -a photo -d 'Take the photo out'
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -a schema -d 'Print the schema'
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -a render -d 'Draw the frame'
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -l help -d 'Print a short help'
complete -c vmftool -n "not __fish_seen_subcommand_from $__vmftool_commands" -l version -d 'Print the version'
complete -c vmftool -n '__fish_seen_subcommand_from check' -l json -d 'Diagnostics as JSON'
complete -c vmftool -n '__fish_seen_subcommand_from check' -k -a '(__vimox_files xml)'
complete -c vmftool -n '__fish_seen_subcommand_from dump' -l json -d 'Frame as JSON'
complete -c vmftool -n '__fish_seen_subcommand_from dump xml; and test (__vmftool_operands) -eq 0' -k -a '(__vimox_files vmf)'
complete -c vmftool -n '__fish_seen_subcommand_from photo; and test (__vmftool_operands) -eq 0' -k -a '(__vimox_files vmf)'
complete -c vmftool -n '__fish_seen_subcommand_from photo; and test (__vmftool_operands) -eq 1' -F
complete -c vmftool -n '__fish_seen_subcommand_from schema' -l markdown -d 'The reference in Markdown'
complete -c vmftool -n '__fish_seen_subcommand_from render' -k -a '(__vimox_files vmf xml)'
complete -c vmftool -n '__fish_seen_subcommand_from render' -s o -x -k -a '(__vimox_files png webp gif)' -d 'Picture to write'
complete -c vmftool -n '__fish_seen_subcommand_from render' -l photo -x -k -a '(__vimox_files jpg jpeg bmp gif png)' -d 'Photo of a definition'
complete -c vmftool -n '__fish_seen_subcommand_from render' -l frame -x -d 'Draw one frame'
complete -c vmftool -n '__fish_seen_subcommand_from render' -l scale -x -d 'Scale factor'
complete -c vmftool -n '__fish_seen_subcommand_from render' -l size -x -d 'Longer side at most'
