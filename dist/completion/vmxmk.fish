# fish completion for vmxmk, the frame compiler. Options are single words with one dash; the
# ones that take a value take the next argument. --help and --version count only alone.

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

function __vmxmk_scan_ended
    # -seqid and -server end the scan: nothing after them is read.
    set -l words (commandline -opc)
    for word in $words[2..-1]
        switch (string lower -- $word)
            case -seqid -server --help --version
                return 0
        end
    end
    return 1
end

function __vmxmk_alone
    test (count (commandline -opc)) -eq 1
end

complete -c vmxmk -f
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o if -x -k -a '(__vimox_files xml)' -d 'Definition file'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o is -x -d 'Definition as text'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o ii -x -k -a '(__vimox_files jpg jpeg bmp gif png)' -d 'Photo'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o o -x -k -a '(__vimox_files vmf)' -d 'Output frame file'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o seqid -x -d 'Compile numbered job'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o server -d 'Serve numbered jobs on 127.0.0.1'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o limit_size -x -d 'Maximum width[,height]'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -o limit_seqid -x -d 'Bucket size of numbered jobs'
complete -c vmxmk -n __vmxmk_alone -l help -d 'Print the usage text'
complete -c vmxmk -n __vmxmk_alone -l version -d 'Print the version'
complete -c vmxmk -n 'not __vmxmk_scan_ended' -k -a '(__vimox_files xml)'
